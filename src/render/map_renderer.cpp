#include "render/map_renderer.h"

#include "render/colors.h"
#include "render/font_list.h"
#include "render/geometry.h"
#include "render/glyph_sprite_cache.h"
#include "render/sprite_cache.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tarmelo {

namespace {

// Restores the painter however the draw function leaves.
class SavedState {
public:
    explicit SavedState(QPainter& p) : m_p(p) { m_p.save(); }
    ~SavedState() { m_p.restore(); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    QPainter& m_p;
};

const QColor kWhite95 = QColor::fromRgbF(1, 1, 1, 0.95f);

QString orDefault(const QString& value, const QString& fallback) { return value.isEmpty() ? fallback : value; }

// The part of the painter's coordinate space that can reach its device, so scratch images of
// a zoomed-in editor stay the size of the screen rather than of the zoomed map.
QRectF visibleArea(const QPainter& p) {
    const QPaintDevice* device = p.device();
    if (!device)
        return {};
    bool invertible = false;
    const QTransform toLogical = p.deviceTransform().inverted(&invertible);
    if (!invertible)
        return {};
    QRectF area = toLogical.mapRect(QRectF(0, 0, device->width() * device->devicePixelRatioF(),
                                           device->height() * device->devicePixelRatioF()));
    if (p.hasClipping())
        area &= p.clipBoundingRect();
    return area;
}

// Text is drawn as outlines cut from a font of this pixel size and scaled, which keeps the
// fractional sizes of the scale unit exact; unhinted outlines scale without distortion.
constexpr double kOutlineFontSize = 128;

class TextFace {
public:
    TextFace(const QString& families, int weight) : m_font(fontFromFamilyList(families, weight)) {
        m_font.setPixelSize(static_cast<int>(kOutlineFontSize));
        m_metrics.emplace(m_font);
    }

    const QFont& font() const { return m_font; }

    double advance(const QString& text, double size) const {
        return m_metrics->horizontalAdvance(text) * size / kOutlineFontSize;
    }

    // The outline of `text` at `size` pixels; `anchor` is its vertical middle and, by `align`,
    // its horizontal centre or right end.
    QPainterPath outline(const QString& text, double size, QPointF anchor, Qt::AlignmentFlag align) const {
        const double k = size / kOutlineFontSize;
        const double width = m_metrics->horizontalAdvance(text) * k;
        const double left = align == Qt::AlignRight ? anchor.x() - width : anchor.x() - width / 2;
        const double baseline = anchor.y() + (m_metrics->ascent() - m_metrics->descent()) / 2 * k;
        QPainterPath path;
        path.addText(0, 0, m_font, text);
        return QTransform(k, 0, 0, k, left, baseline).map(path);
    }

private:
    QFont m_font;
    std::optional<QFontMetricsF> m_metrics;
};

// Labels as copied glyph images (see GlyphSpriteCache), where the painter only translates
// (export, the editor's pan), at any device pixel ratio; other transforms draw the outlines.
class SpriteLabels {
public:
    SpriteLabels(const QPainter& p, const QFont& outlineFont, double size, const QPen& stroke, const QColor& fill)
        : m_font(outlineFont),
          m_fontKey(outlineFont.key()),
          m_ratio(p.device()->devicePixelRatioF()),
          m_shift(p.transform().dx(), p.transform().dy()) {
        m_paint.scale = size / kOutlineFontSize * m_ratio;
        m_paint.ratio = m_ratio;
        if (stroke.style() != Qt::NoPen && stroke.widthF() > 0) {
            m_paint.strokeWidth = stroke.widthF() * m_ratio;
            m_paint.stroke = stroke.color().rgba64();
        }
        m_paint.fill = fill.rgba64();
        const QRectF area = visibleArea(p);
        m_visible = QRectF((area.topLeft() + m_shift) * m_ratio, area.size() * m_ratio);
    }

    static bool usable(const QPainter& p) {
        return p.device() && p.device()->devicePixelRatioF() > 0 && p.transform().type() <= QTransform::TxTranslate;
    }

    // The glyphs of `text` centred on `anchor` in both directions, those reaching `visible`
    // (device pixels).
    std::optional<std::vector<PlacedGlyph>> place(const QString& text, QPointF anchor, const QRectF& visible) const {
        return GlyphSpriteCache::instance().place(m_font, m_fontKey, text, (anchor + m_shift) * m_ratio, m_paint,
                                                  visible);
    }

    // Copies placed glyphs, outlines first, then fills; `position` turns a device pixel into
    // the painter's coordinates.
    template <typename Position>
    static void copy(QPainter& p, const std::vector<PlacedGlyph>& glyphs, bool outlined, Position position) {
        if (outlined)
            for (const PlacedGlyph& g : glyphs)
                p.drawImage(position(g.at), g.stroke);
        for (const PlacedGlyph& g : glyphs)
            p.drawImage(position(g.at), g.fill);
    }

    // `text` centred on `anchor` in both directions: outline first, then fill. False, with nothing
    // drawn, when its glyphs are too large for images.
    bool draw(QPainter& p, const QString& text, QPointF anchor) const {
        const auto glyphs = place(text, anchor, m_visible);
        if (!glyphs)
            return false;
        copy(p, *glyphs, m_paint.strokeWidth > 0, [this](QPoint at) { return QPointF(at) / m_ratio - m_shift; });
        return true;
    }

private:
    QFont m_font;
    QString m_fontKey;
    double m_ratio;
    QPointF m_shift;
    GlyphPaint m_paint;
    QRectF m_visible;
};

// Qt's raster engine hands each batch of more than about a hundred spans to the global thread pool
// and waits for it, unless it already runs on that pool. Every slot's fill and outline is such a
// batch, and for hundreds of small fills the hand-offs cost several times the filling itself. So
// many small fills on an image are drawn from one pool thread, where the engine fills inline: the
// same spans, the same pixels. Widgets are only painted from their own thread; a busy pool means
// drawing here.
template <typename Paint>
void paintSerially(QPainter& p, Paint&& paint) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (p.device() && p.device()->devType() == QInternal::Image && !pool->contains(QThread::currentThread())) {
        QSemaphore done;
        if (pool->tryStart([&] {
                paint();
                done.release();
            })) {
            done.acquire();
            return;
        }
    }
    paint();
}

bool drawableSize(double size) { return std::isfinite(size) && size > 0; }
bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finiteBox(double x, double y, double w, double h) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
}

// Box sizes of three passes that together approximate a Gaussian of `sigma`.
std::vector<int> boxSizes(double sigma) {
    const int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4));
    std::vector<int> sizes;
    for (int i = 0; i < n; ++i)
        sizes.push_back(i < m ? lower : upper);
    return sizes;
}

// One box pass over rows (or columns) of a premultiplied ARGB buffer; outside counts as clear.
void boxPass(QImage& image, int radius, bool horizontal) {
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * radius + 1;
    std::vector<QRgb> line(length);
    // Rows fetched once: scanLine() checks for sharing on every call.
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb& { return horizontal ? bits[l * stride + i] : bits[i * stride + l]; };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const QRgb v = line[i];
            sum[0] += sign * int(qAlpha(v));
            sum[1] += sign * int(qRed(v));
            sum[2] += sign * int(qGreen(v));
            sum[3] += sign * int(qBlue(v));
        };
        for (int i = -radius; i < radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            add(i + radius, 1);
            at(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(i - radius, -1);
        }
    }
}

// A canvas-style shadow: the shape in `color`, blurred by `blur` (sigma blur ÷ 2), no offset.
// The blurred image is kept for the next call with the same shape, colour, blur and area, as the
// editor draws the same banner title on every repaint.
void drawShadow(QPainter& p, const QPainterPath& shape, const QColor& color, double blur) {
    const double sigma = std::max(0.0, blur / 2);
    const int margin = static_cast<int>(std::ceil(3 * sigma)) + 1;
    QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    area &= visibleArea(p).adjusted(-margin, -margin, margin, margin);
    const QRect pixels = area.toAlignedRect();
    if (pixels.isEmpty())
        return;

    struct Kept {
        QPainterPath shape;
        QRgba64 color;
        double sigma;
        QRect pixels;
        QImage image;
    };
    static QMutex keptMutex;
    static Kept kept;
    {
        QMutexLocker lock(&keptMutex);
        if (kept.pixels == pixels && kept.sigma == sigma && kept.color == color.rgba64() && kept.shape == shape) {
            const QImage image = kept.image;
            lock.unlock();
            p.drawImage(pixels.topLeft(), image);
            return;
        }
    }

    QImage scratch(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull())
        return;
    scratch.fill(Qt::transparent);
    {
        QPainter sp(&scratch);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.translate(-pixels.topLeft());
        sp.fillPath(shape, color);
    }
    if (sigma > 0) {
        for (int size : boxSizes(sigma)) {
            boxPass(scratch, (size - 1) / 2, true);
            boxPass(scratch, (size - 1) / 2, false);
        }
    }
    p.drawImage(pixels.topLeft(), scratch);
    QMutexLocker lock(&keptMutex);
    kept = {shape, color.rgba64(), sigma, pixels, scratch};
}

}  // namespace

namespace {

// The picture a layer shows; null when it draws nothing.
QImage layerPicture(const Layer& layer, const PictureLookup& pictures) {
    if (!layer.visible || !finiteBox(layer.x, layer.y, layer.width, layer.height))
        return {};
    QImage picture = layer.bitmap;
    if (picture.isNull() && pictures)
        picture = pictures(layer.src);
    return picture;
}

double layerOpacity(const Layer& layer) {
    const double opacity = layer.opacity.value_or(1);
    return std::isnan(opacity) ? 1 : std::clamp(opacity, 0.0, 1.0);
}

QRectF layerBox(const Layer& layer, double scale) {
    return QRectF(layer.x * scale, layer.y * scale, layer.width * scale, layer.height * scale).normalized();
}

double layerOutline(const Layer& layer, double scale) {
    const double outline = layer.strokeWidth.value_or(0) * scale;
    return outline > 0 && layer.strokeColor && !layer.strokeColor->isEmpty() ? outline : 0;
}

// One layer with its rim; the painter smooths pictures.
void drawLayer(QPainter& p, const Layer& layer, const QImage& picture, double scale) {
    p.setOpacity(layerOpacity(layer));
    const QRectF box = layerBox(layer, scale);
    if (const double outline = layerOutline(layer, scale); outline > 0)
        drawTintedOutline(p, picture, box.x(), box.y(), box.width(), box.height(), parseHexColor(*layer.strokeColor),
                          outline);
    p.drawImage(box, picture);
}

// The smallest rectangle holding every pixel of `image` that is not fully clear (premultiplied);
// empty for a clear image.
QRect inkBounds(const QImage& image) {
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        while (first < image.width() && line[first] == 0)
            ++first;
        if (first == image.width())
            continue;
        int last = image.width() - 1;
        while (line[last] == 0)
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Where a painter that only translates puts things on its device.
struct DeviceGrid {
    double ratio;
    QPointF shift;   // the painter's translation
    QPoint whole;    // its whole device pixels
    QPointF phase;   // and the rest
    QRectF visible;  // device pixels

    static std::optional<DeviceGrid> of(const QPainter& p) {
        if (!p.device() || !(p.device()->devicePixelRatioF() > 0) || p.transform().type() > QTransform::TxTranslate)
            return std::nullopt;
        DeviceGrid g;
        g.ratio = p.device()->devicePixelRatioF();
        g.shift = QPointF(p.transform().dx(), p.transform().dy());
        const QPointF translation = g.shift * g.ratio;
        if (!(std::abs(translation.x()) < 1e8 && std::abs(translation.y()) < 1e8))
            return std::nullopt;
        g.whole = QPoint(int(std::floor(translation.x())), int(std::floor(translation.y())));
        g.phase = translation - QPointF(g.whole);
        const QRectF area = visibleArea(p);
        g.visible = QRectF((area.topLeft() + g.shift) * g.ratio, area.size() * g.ratio);
        if (g.visible.isEmpty())
            return std::nullopt;
        return g;
    }

    QPointF toLogical(QPoint device) const { return QPointF(device) / ratio - shift; }
    QRect toDevice(const QRectF& logical) const {
        return QRectF((logical.topLeft() + shift) * ratio, logical.size() * ratio).toAlignedRect();
    }
    // Past this, an item is drawn directly: few of them fit on the screen.
    double largestSprite() const { return std::max(visible.width() * visible.height() / 2, 256.0 * 256.0); }

    Fingerprint look(double scale) const {
        Fingerprint f;
        f << scale << ratio << phase.x() << phase.y();
        return f;
    }

    // `paint`, in the painter's coordinates, drawn into an image covering the device's `pixels`.
    template <typename Paint>
    QImage render(const QRect& pixels, Paint&& paint) const {
        QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return image;
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(ratio);
        QPainter sp(&image);
        sp.translate(shift - QPointF(pixels.topLeft()) / ratio);
        paintSerially(sp, [&] { paint(sp); });
        return image;
    }

    // Draws an item `cache` has no image of: into a new image covering the device's `pixels`,
    // kept and copied; directly when it is too large or the budget is taken; not at all when it
    // cannot be seen. `paint` sets up the painter it is given.
    template <typename Paint>
    void paintThrough(QPainter& p, SpriteCache& cache, const QString& id, const QByteArray& drawing,
                      const QRect& pixels, Paint&& paint) const {
        if (!visible.intersects(QRectF(pixels)))
            return;  // drawn once it comes into view
        const qint64 bytes = qint64(pixels.width()) * pixels.height() * 4;
        if (cache.fresh() || double(pixels.width()) * pixels.height() > largestSprite() || !cache.hasRoom(bytes)) {
            p.save();
            paint(p);
            p.restore();
            return;
        }
        QImage image = render(pixels, paint);
        if (image.isNull())
            return;
        // Copies are bound by the bytes they read, so clear borders are cut off.
        const QRect ink = inkBounds(image);
        if (ink.isEmpty()) {
            image = QImage();  // kept as drawing nothing
        } else if (ink != image.rect()) {
            image = image.copy(ink);
            image.setDevicePixelRatio(ratio);
        }
        SpriteCache::Sprite sprite{std::move(image), pixels.topLeft() + ink.topLeft() - whole};
        copy(p, sprite);
        cache.insert(id, drawing, std::move(sprite));
    }

    // Copies a kept image, placed at device pixel `at` less the translation's whole pixels.
    void copy(QPainter& p, const SpriteCache::Sprite& sprite) const {
        const QPoint at = sprite.at + whole;
        if (!sprite.image.isNull() && visible.intersects(QRectF(at, sprite.image.size())))
            p.drawImage(toLogical(at), sprite.image);
    }
};

}  // namespace

void drawLayers(QPainter& p, const QList<Layer>& layers, double scale, const PictureLookup& pictures) {
    SavedState state(p);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Layer& layer : layers) {
        const QImage picture = layerPicture(layer, pictures);
        if (picture.isNull() || layerOpacity(layer) <= 0)
            continue;
        drawLayer(p, layer, picture, scale);
    }
}

void drawLayers(QPainter& p, const QList<Layer>& layers, double scale, const PictureLookup& pictures,
                SpriteCache& cache) {
    const std::optional<DeviceGrid> grid = DeviceGrid::of(p);
    if (!grid) {
        drawLayers(p, layers, scale, pictures);
        return;
    }
    SavedState state(p);
    cache.begin(grid->look(scale).bytes());
    for (const Layer& layer : layers) {
        const QImage picture = layerPicture(layer, pictures);
        if (picture.isNull() || layerOpacity(layer) <= 0)
            continue;
        Fingerprint drawing;
        drawing << layer.x << layer.y << layer.width << layer.height << layerOpacity(layer)
                << layerOutline(layer, scale) << layer.strokeColor.value_or(QString()) << picture.cacheKey();
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // copies land on whole pixels
        p.setOpacity(1);
        if (const SpriteCache::Sprite* sprite = cache.find(layer.id, drawing.bytes())) {
            grid->copy(p, *sprite);
            continue;
        }
        // The rim's copies reach twice its width past the box (see drawTintedOutline).
        const double reach = 2 * layerOutline(layer, scale) + 3;
        grid->paintThrough(p, cache, layer.id, drawing.bytes(),
                           grid->toDevice(layerBox(layer, scale).adjusted(-reach, -reach, reach, reach)),
                           [&](QPainter& target) {
                               target.setRenderHint(QPainter::SmoothPixmapTransform);
                               drawLayer(target, layer, picture, scale);
                           });
    }
    cache.end();
}

namespace {

// What every slot of one drawing shares.
struct SlotLook {
    SlotLook(const MapSettings& settings, double docWidth, double scale)
        : u(unitScale(docWidth) * scale),
          outline(kWhite95, std::max(1.0, settings.strokeWidth * u), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin),
          fill(rgbaColor(settings.fillColor, settings.fillOpacity)),
          labelSize(settings.labelSize * u),
          labelOutline(labelSize * (settings.labelStrokeWidth / 100)),
          labelColor(parseHexColor(orDefault(settings.labelColor, QStringLiteral("#ffffff")))),
          labelPen(parseHexColor(orDefault(settings.labelStrokeColor, QStringLiteral("#000000"))), labelOutline,
                   Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
          families(settings.fontFamily) {}

    const TextFace& face() {
        if (!m_face)
            m_face.emplace(families, 700);
        return *m_face;
    }
    QPen labelStroke() const { return labelOutline > 0 ? labelPen : QPen(Qt::NoPen); }

    double u;
    QPen outline;
    QBrush fill;
    double labelSize;
    double labelOutline;
    QColor labelColor;
    QPen labelPen;
    QString families;

private:
    std::optional<TextFace> m_face;
};

// The closed outline of a slot at `scale`; empty when fewer than two vertices are numbers
// (the others are left out, as a canvas ignores them).
QPainterPath slotPath(const Slot& slot, double scale) {
    QPainterPath path;
    for (const Point& pt : slot.points) {
        if (!finite(pt))
            continue;
        if (path.elementCount() == 0)
            path.moveTo(pt.x * scale, pt.y * scale);
        else
            path.lineTo(pt.x * scale, pt.y * scale);
    }
    if (path.elementCount() < 2)
        return {};
    path.closeSubpath();
    return path;
}

// Where the slot's label is centred, in output pixels; none when it draws no label.
std::optional<QPointF> labelAnchor(const Slot& slot, const SlotLook& look, double scale) {
    if (slot.label.isEmpty() || !drawableSize(look.labelSize))
        return std::nullopt;
    const Point at = labelPosition(slot);
    if (!finite(at))
        return std::nullopt;
    return QPointF(at.x * scale, at.y * scale);
}

}  // namespace

void drawSlots(QPainter& p, const QList<Slot>& slots, const MapSettings& settings, double docWidth, double scale) {
    SavedState state(p);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Copied images land on whole device pixels; without this hint they are plain blits.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    SlotLook look(settings, docWidth, scale);
    std::optional<SpriteLabels> sprites;
    const bool useSprites = SpriteLabels::usable(p);
    p.setPen(look.outline);
    p.setBrush(look.fill);

    paintSerially(p, [&] {
        for (const Slot& slot : slots) {
            if (slot.points.size() < 2)
                continue;
            const QPainterPath path = slotPath(slot, scale);
            if (path.isEmpty())
                continue;
            p.drawPath(path);

            const std::optional<QPointF> at = labelAnchor(slot, look, scale);
            if (!at)
                continue;
            if (useSprites) {
                if (!sprites)
                    sprites.emplace(p, look.face().font(), look.labelSize, look.labelStroke(), look.labelColor);
                if (sprites->draw(p, slot.label, *at))
                    continue;
            }
            // Text outlines are filled through the painter's fill, leaving its pen and brush.
            const QPainterPath text = look.face().outline(slot.label, look.labelSize, *at, Qt::AlignHCenter);
            if (look.labelOutline > 0)
                p.strokePath(text, look.labelPen);
            p.fillPath(text, look.labelColor);
        }
    });
}

void drawSlots(QPainter& p, const QList<Slot>& slots, const MapSettings& settings, double docWidth, double scale,
               SpriteCache& cache) {
    const std::optional<DeviceGrid> grid = DeviceGrid::of(p);
    if (!grid) {
        drawSlots(p, slots, settings, docWidth, scale);
        return;
    }
    SavedState state(p);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // copies land on whole pixels
    SlotLook look(settings, docWidth, scale);
    Fingerprint shared = grid->look(scale);
    shared << look.outline.widthF() << quint64(look.fill.color().rgba64()) << look.labelSize << look.labelOutline
           << quint64(look.labelColor.rgba64()) << quint64(look.labelPen.color().rgba64()) << look.face().font().key();
    cache.begin(shared.bytes());
    if (cache.fresh()) {
        // A look drawn once, as in a wheel zoom: all slots in one image of the screen, whose painter
        // fills them inline (see paintSerially), copied at once.
        const QRect pixels = grid->visible.toAlignedRect();
        const QImage layer =
            grid->render(pixels, [&](QPainter& target) { drawSlots(target, slots, settings, docWidth, scale); });
        if (!layer.isNull())
            p.drawImage(grid->toLogical(pixels.topLeft()), layer);
        cache.end();
        return;
    }
    std::optional<SpriteLabels> labels;
    const QRectF anywhere(-1e9, -1e9, 2e9, 2e9);

    for (const Slot& slot : slots) {
        if (slot.points.size() < 2)
            continue;
        Fingerprint drawing;
        for (const Point& pt : slot.points)
            drawing << pt.x << pt.y;
        drawing << slot.label << slot.labelOffset.has_value() << slot.labelOffset.value_or(Point()).x
                << slot.labelOffset.value_or(Point()).y;
        if (const SpriteCache::Sprite* sprite = cache.find(slot.id, drawing.bytes())) {
            grid->copy(p, *sprite);
            continue;
        }
        const QPainterPath path = slotPath(slot, scale);
        if (path.isEmpty()) {
            cache.insert(slot.id, drawing.bytes(), {});
            continue;
        }
        const std::optional<QPointF> anchor = labelAnchor(slot, look, scale);
        if (anchor && !labels)
            labels.emplace(p, look.face().font(), look.labelSize, look.labelStroke(), look.labelColor);
        const std::optional<std::vector<PlacedGlyph>> glyphs =
            anchor ? labels->place(slot.label, *anchor, anywhere) : std::vector<PlacedGlyph>();
        if (!glyphs) {
            // A label too large for glyph images is drawn from its outline every time.
            drawSlots(p, {slot}, settings, docWidth, scale);
            continue;
        }

        const double reach = look.outline.widthF() / 2 + 2;
        QRect pixels = grid->toDevice(path.boundingRect().adjusted(-reach, -reach, reach, reach));
        for (const PlacedGlyph& g : *glyphs)
            pixels |= QRect(g.at, g.fill.size());
        grid->paintThrough(p, cache, slot.id, drawing.bytes(), pixels, [&](QPainter& target) {
            target.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            target.setRenderHint(QPainter::SmoothPixmapTransform, false);
            target.setPen(look.outline);
            target.setBrush(look.fill);
            target.drawPath(path);
            SpriteLabels::copy(target, *glyphs, look.labelOutline > 0, [&](QPoint at) { return grid->toLogical(at); });
        });
    }
    cache.end();
}

namespace {

double shapeOutline(const Shape& shape, double u) { return std::max(1.0, shape.strokeWidth * u); }

// One shape; the painter antialiases.
void drawShape(QPainter& p, const Shape& shape, double u, double scale) {
    const QRectF box = QRectF(shape.x * scale, shape.y * scale, shape.width * scale, shape.height * scale);
    const double f = shapeOutline(shape, u);
    const QPen pen(parseHexColor(shape.strokeColor), f, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const bool boxed = shape.kind == QLatin1String("rect") || shape.kind == QLatin1String("ellipse");
    if (boxed) {
        const bool filled = shape.fillOpacity > 0;
        const bool stroked = shape.strokeWidth > 0;
        p.setPen(stroked ? pen : QPen(Qt::NoPen));
        p.setBrush(filled ? QBrush(rgbaColor(shape.fillColor, shape.fillOpacity)) : QBrush(Qt::NoBrush));
        if (!filled && !stroked)
            return;
        if (shape.kind == QLatin1String("rect"))
            p.drawRect(box.normalized());
        else
            p.drawEllipse(box.center(), std::abs(box.width() / 2), std::abs(box.height() / 2));
        return;
    }
    // Anything else is a line, never filled and at least one output pixel wide.
    const auto [a, b] = shapeEndpoints(shape);
    const QPointF p1(a.x * scale, a.y * scale);
    const QPointF p2(b.x * scale, b.y * scale);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawLine(p1, p2);
    if (shape.kind == QLatin1String("arrow")) {
        const double theta = std::atan2(p2.y() - p1.y(), p2.x() - p1.x());
        const double head = std::max(f * 3.2, 10 * u);
        constexpr double spread = std::numbers::pi / 7;
        p.drawLine(p2, p2 - QPointF(head * std::cos(theta - spread), head * std::sin(theta - spread)));
        p.drawLine(p2, p2 - QPointF(head * std::cos(theta + spread), head * std::sin(theta + spread)));
    }
}

}  // namespace

void drawShapes(QPainter& p, const QList<Shape>& shapes, double docWidth, double scale) {
    SavedState state(p);
    p.setRenderHint(QPainter::Antialiasing);
    const double u = unitScale(docWidth) * scale;
    paintSerially(p, [&] {
        for (const Shape& shape : shapes) {
            if (finiteBox(shape.x, shape.y, shape.width, shape.height))
                drawShape(p, shape, u, scale);
        }
    });
}

void drawShapes(QPainter& p, const QList<Shape>& shapes, double docWidth, double scale, SpriteCache& cache) {
    const std::optional<DeviceGrid> grid = DeviceGrid::of(p);
    if (!grid) {
        drawShapes(p, shapes, docWidth, scale);
        return;
    }
    SavedState state(p);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // copies land on whole pixels
    const double u = unitScale(docWidth) * scale;
    Fingerprint look = grid->look(scale);
    look << u;
    cache.begin(look.bytes());
    for (const Shape& shape : shapes) {
        if (!finiteBox(shape.x, shape.y, shape.width, shape.height))
            continue;
        Fingerprint drawing;
        drawing << shape.kind << shape.x << shape.y << shape.width << shape.height << shape.strokeColor
                << shape.strokeWidth << shape.fillColor << shape.fillOpacity;
        if (const SpriteCache::Sprite* sprite = cache.find(shape.id, drawing.bytes())) {
            grid->copy(p, *sprite);
            continue;
        }
        // Round ends and an arrow's head reach past the box, the head by at most its length.
        const double f = shapeOutline(shape, u);
        const double reach = std::max(f * 3.2, 10 * u) + f + 2;
        const QRectF box = QRectF(shape.x * scale, shape.y * scale, shape.width * scale, shape.height * scale);
        grid->paintThrough(p, cache, shape.id, drawing.bytes(),
                           grid->toDevice(box.normalized().adjusted(-reach, -reach, reach, reach)),
                           [&](QPainter& target) {
                               target.setRenderHint(QPainter::Antialiasing);
                               drawShape(target, shape, u, scale);
                           });
    }
    cache.end();
}

void drawBanner(QPainter& p, const MapSettings& s, double docWidth, double scale, const QImage& logo) {
    if (!s.showHeader || !(docWidth > 0) || !std::isfinite(docWidth) || !(scale > 0))
        return;
    SavedState state(p);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const double W = docWidth * scale;
    const double hb = bannerHeight(docWidth) * scale;
    const double u = unitScale(docWidth) * scale;

    const QString start = orDefault(s.headerColor, QStringLiteral("#e11d2a"));
    const QString end = orDefault(s.headerColorEnd, start);
    QLinearGradient gradient(0, 0, W, 0);
    if (start != end) {
        gradient.setColorAt(0, parseHexColor(start));
        gradient.setColorAt(1, parseHexColor(end));
    } else {
        gradient.setColorAt(0, darkenColor(start, 0.55));
        gradient.setColorAt(0.5, parseHexColor(start));
        gradient.setColorAt(1, darkenColor(start, 0.55));
    }
    p.fillRect(QRectF(0, 0, W, hb), gradient);
    const double line = std::max(1.0, 2 * u);
    p.fillRect(QRectF(0, hb - line, W, line), QColor::fromRgbF(1, 1, 1, 0.12f));

    const double margin = 16 * u;
    if (s.logoImage && !logo.isNull()) {
        const double lh = hb * 0.74;
        const double ratio = logo.height() > 0 ? double(logo.width()) / logo.height() : 1;
        const double lw = lh * ratio;
        const double top = (hb - lh) / 2;
        const double outline = s.logoStrokeWidth * scale;
        if (outline > 0 && !s.logoStrokeColor.isEmpty())
            drawTintedOutline(p, logo, margin, top, lw, lh, parseHexColor(s.logoStrokeColor), outline);
        p.drawImage(QRectF(margin, top, lw, lh), logo);
    } else if (!s.logoText.isEmpty()) {
        const TextFace face(s.fontFamily, 700);
        const double size = hb * 0.42;
        const double pw = face.advance(s.logoText, size) + 24 * u;
        const double ph = hb * 0.62;
        p.fillPath(roundedRectPath(margin, (hb - ph) / 2, pw, ph, ph * 0.32), kWhite95);
        if (drawableSize(size))
            p.fillPath(face.outline(s.logoText, size, {margin + pw / 2, hb / 2 + u}, Qt::AlignHCenter),
                       darkenColor(start, 0.85));
    }

    const QString route = s.routeLabel.isEmpty() ? QStringLiteral("ROUTE ") + s.route : s.routeLabel;
    const double routeSize = hb * 0.38;
    if (!route.isEmpty() && drawableSize(routeSize)) {
        const TextFace face(orDefault(s.routeFontFamily, s.fontFamily), 600);
        const QColor color = s.routeColor.isEmpty() ? kWhite95 : parseHexColor(s.routeColor);
        p.fillPath(face.outline(route, routeSize, {W - margin, hb / 2}, Qt::AlignRight), color);
    }

    const double titleSize = hb * 0.5;
    if (!s.activityName.isEmpty() && drawableSize(titleSize)) {
        const TextFace face(orDefault(s.titleFontFamily, s.fontFamily), 700);
        const QPainterPath title = face.outline(s.activityName, titleSize, {W / 2, hb / 2}, Qt::AlignHCenter);
        drawShadow(p, title, QColor::fromRgbF(0, 0, 0, 0.35f), 4 * u);
        p.fillPath(title, parseHexColor(orDefault(s.titleColor, QStringLiteral("#ffffff"))));
    }
}

void drawBanner(QPainter& p, const MapSettings& s, double docWidth, double scale, const QImage& logo,
                SpriteCache& cache) {
    if (!s.showHeader || !(docWidth > 0) || !std::isfinite(docWidth) || !(scale > 0))
        return;
    const std::optional<DeviceGrid> grid = DeviceGrid::of(p);
    if (!grid) {
        drawBanner(p, s, docWidth, scale, logo);
        return;
    }
    SavedState state(p);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // copies land on whole pixels
    cache.begin(grid->look(scale).bytes());
    // Text may run past the banner's ends, so the image spans the screen's width too; it reaches
    // well above and below for tall glyphs and the title's shadow.
    const double hb = bannerHeight(docWidth) * scale;
    const QRectF area = visibleArea(p);
    const QRectF bounds(std::min(0.0, area.left()), -hb / 2, std::max(docWidth * scale, area.right()) - std::min(0.0, area.left()),
                        2 * hb);
    const QRect pixels = grid->toDevice(bounds);
    Fingerprint drawing;
#define TARMELO_FINGERPRINT_FIELD(type, name, init) drawing << s.name;
    TARMELO_MAP_SETTINGS_FIELDS(TARMELO_FINGERPRINT_FIELD)
#undef TARMELO_FINGERPRINT_FIELD
    drawing << docWidth << logo.cacheKey() << pixels.translated(-grid->whole).x() << pixels.translated(-grid->whole).y()
            << pixels.width() << pixels.height();
    const QString id = QStringLiteral("banner");
    if (const SpriteCache::Sprite* sprite = cache.find(id, drawing.bytes()))
        grid->copy(p, *sprite);
    else
        grid->paintThrough(p, cache, id, drawing.bytes(), pixels,
                           [&](QPainter& target) { drawBanner(target, s, docWidth, scale, logo); });
    cache.end();
}

void drawTintedOutline(QPainter& p, const QImage& picture, double x, double y, double w, double h, const QColor& color,
                       double o) {
    if (picture.isNull() || !(o > 0) || !std::isfinite(o) || !(w > 0) || !(h > 0))
        return;
    const int c = static_cast<int>(std::ceil(o));
    const QRect full(0, 0, std::max(1, int(std::lround(w + 2 * c))), std::max(1, int(std::lround(h + 2 * c))));
    // Only the part of the silhouette whose copies can reach the visible area is built.
    const QRectF visible = visibleArea(p).translated(-(x - c), -(y - c)).adjusted(-o - 1, -o - 1, o + 1, o + 1);
    const QRect part = visible.toAlignedRect() & full;
    if (part.isEmpty())
        return;
    QImage silhouette(part.size(), QImage::Format_ARGB32_Premultiplied);
    if (silhouette.isNull())
        return;
    silhouette.fill(Qt::transparent);
    {
        QPainter sp(&silhouette);
        sp.setRenderHint(QPainter::SmoothPixmapTransform);
        sp.translate(-part.topLeft());
        sp.drawImage(QRectF(c, c, w, h), picture);
        sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        sp.fillRect(part, color);
    }
    SavedState state(p);
    static constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (const auto& d : kOffsets)
        p.drawImage(QPointF(x + d[0] * o - c + part.left(), y + d[1] * o - c + part.top()), silhouette);
}

QPainterPath roundedRectPath(double x, double y, double w, double h, double radius) {
    const double r = std::max(0.0, std::min({radius, w / 2, h / 2}));
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h).normalized(), r, r);
    return path;
}

void drawMapContent(QPainter& p, const ImageDocument& doc, const MapSettings& settings, double scale,
                    const PictureLookup& pictures) {
    drawLayers(p, doc.overlays, scale, pictures);
    drawSlots(p, doc.slots, settings, doc.width, scale);
    drawShapes(p, doc.shapes, doc.width, scale);
    QImage logo;
    if (settings.showHeader && settings.logoImage && !settings.logoImage->isEmpty() && pictures)
        logo = pictures(*settings.logoImage);
    drawBanner(p, settings, doc.width, scale, logo);
}

void drawMap(QPainter& p, const ImageDocument& doc, const MapSettings& settings, double scale,
             const PictureLookup& pictures) {
    if (!doc.bitmap.isNull()) {
        SavedState state(p);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, doc.width * scale, doc.height * scale), doc.bitmap);
    }
    drawMapContent(p, doc, settings, scale, pictures);
}

}  // namespace tarmelo
