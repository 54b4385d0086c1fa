#include "render/repaint_cache.h"
#include "render/pixel_math.h"

#include "render/device_view.h"
#include "render/item_painting.h"
#include "render/map_measures.h"

#include <cmath>

namespace tarmelo {

namespace {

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

// The device's pixel grid as a painter that only translates meets it. Kept images are placed
// relative to the translation's whole pixels, so a pan by whole pixels (or the editor moving in
// its window) copies them as they are; its fraction is part of the look.
struct DeviceGrid {
    DeviceView device;
    QPoint whole;
    QPointF phase;

    static std::optional<DeviceGrid> of(const QPainter& p) {
        const std::optional<DeviceView> device = DeviceView::of(p);
        if (!device || device->visible.isEmpty())
            return std::nullopt;
        DeviceGrid g{*device, {}, {}};
        const QPointF t = device->translation;
        g.whole = QPoint(floorToInt(t.x()), floorToInt(t.y()));
        g.phase = t - QPointF(g.whole);
        return g;
    }

    const QRectF& visible() const { return device.visible; }
    QPointF toLogical(QPoint at) const { return device.toLogical(QPointF(at)); }
    QRect toDevice(const QRectF& logical) const { return device.toDevice(logical); }
    // Past this, an item is drawn directly: few of them fit on the screen.
    double largestSprite() const { return std::max(visible().width() * visible().height() / 2, 256.0 * 256.0); }

    Fingerprint look(double scale) const {
        Fingerprint f;
        f << scale << device.ratio << phase.x() << phase.y();
        return f;
    }

    // `paint`, in the painter's coordinates, drawn into an image covering the device's `pixels`.
    template <typename Paint>
    QImage render(const QRect& pixels, Paint&& paint) const {
        QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return image;
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(device.ratio);
        QPainter sp(&image);
        sp.translate((device.translation - QPointF(pixels.topLeft())) / device.ratio);
        paintSerially(sp, [&] { paint(sp); });
        return image;
    }

    // Draws an item `cache` has no image of: into a new image covering the device's `pixels`,
    // kept and copied; directly when it is too large or the budget is taken; not at all when it
    // cannot be seen.
    template <typename Paint>
    void paintThrough(QPainter& p, SpriteCache& cache, const QString& id, const QByteArray& drawing,
                      const QRect& pixels, Paint&& paint) const {
        if (!visible().intersects(QRectF(pixels)))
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
            image.setDevicePixelRatio(device.ratio);
        }
        SpriteCache::Sprite sprite{std::move(image), pixels.topLeft() + ink.topLeft() - whole};
        copy(p, sprite);
        cache.insert(id, drawing, std::move(sprite));
    }

    // Copies a kept image, placed at device pixel `at` less the translation's whole pixels.
    void copy(QPainter& p, const SpriteCache::Sprite& sprite) const {
        const QPoint at = sprite.at + whole;
        if (!sprite.image.isNull() && visible().intersects(QRectF(at, sprite.image.size())))
            p.drawImage(toLogical(at), sprite.image);
    }
};

// Every field of a record, from its field list, so that no field drawn can be left out of a key.
#define TARMELO_FINGERPRINT_RECORD_FIELD(type, name, init, role) drawing << record.name;

Fingerprint fingerprintOf(const Slot& record) {
    Fingerprint drawing;
    TARMELO_SLOT_FIELDS(TARMELO_FINGERPRINT_RECORD_FIELD)
    return drawing;
}
Fingerprint fingerprintOf(const Layer& record) {
    Fingerprint drawing;
    TARMELO_LAYER_FIELDS(TARMELO_FINGERPRINT_RECORD_FIELD)
    return drawing;
}
Fingerprint fingerprintOf(const Shape& record) {
    Fingerprint drawing;
    TARMELO_SHAPE_FIELDS(TARMELO_FINGERPRINT_RECORD_FIELD)
    return drawing;
}

}  // namespace

bool drawLayersThroughCache(QPainter& p, const QList<Layer>& layers, double scale, const PictureLookup& pictures,
                            SpriteCache& cache) {
    const std::optional<DeviceGrid> grid = DeviceGrid::of(p);
    if (!grid)
        return false;
    SavedState state(p);
    cache.begin(grid->look(scale).bytes());
    for (const Layer& layer : layers) {
        const QImage picture = layerPicture(layer, pictures);
        if (picture.isNull() || layerOpacity(layer) <= 0)
            continue;
        Fingerprint drawing = fingerprintOf(layer);
        drawing << picture;                                       // looked up by source when the layer holds no pixels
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
    return true;
}

bool drawSlotsThroughCache(QPainter& p, const QList<Slot>& slots, const MapSettings& settings, double docWidth,
                           double scale, SpriteCache& cache) {
    const std::optional<DeviceGrid> grid = DeviceGrid::of(p);
    if (!grid)
        return false;
    SavedState state(p);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // copies land on whole pixels
    SlotLook look(settings, docWidth, scale);
    Fingerprint shared = grid->look(scale);
    shared << look.outline.widthF() << quint64(look.fill.color().rgba64()) << look.labelSize << look.labelOutline
           << quint64(look.labelColor.rgba64()) << quint64(look.labelPen.color().rgba64()) << look.face().font().key()
           << settings.labelFit << docWidth;
    cache.begin(shared.bytes());
    if (cache.fresh()) {
        // A look drawn once, as in a wheel zoom: all slots in one image of the screen, whose painter
        // fills them inline (see paintSerially), copied at once.
        const QRect pixels = alignedRect(grid->visible());
        const QImage layer =
            grid->render(pixels, [&](QPainter& target) { drawSlots(target, slots, settings, docWidth, scale); });
        if (!layer.isNull())
            p.drawImage(grid->toLogical(pixels.topLeft()), layer);
        cache.end();
        return true;
    }
    std::optional<SpriteLabelSizes> labels;
    const QRectF anywhere(-1e9, -1e9, 2e9, 2e9);
    const QRectF visible = grid->device.visibleLogical();

    for (const Slot& slot : slots) {
        if (slot.points.size() < 2 || !slotReaches(slot, look, scale, visible))
            continue;
        const Fingerprint drawing = fingerprintOf(slot);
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
            labels.emplace(grid->device, look);
        // The label's size follows from the slot's points and label, which the drawing's key holds.
        const SpriteLabels* sized = anchor ? &labels->at(look.labelSizeOf(slot)) : nullptr;
        const std::optional<std::vector<PlacedGlyph>> glyphs =
            anchor ? sized->place(slot.label, *anchor, anywhere) : std::vector<PlacedGlyph>();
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
            if (sized)
                sized->copy(target, *glyphs);
        });
    }
    cache.end();
    return true;
}

bool drawShapesThroughCache(QPainter& p, const QList<Shape>& shapes, double docWidth, double scale,
                            SpriteCache& cache) {
    const std::optional<DeviceGrid> grid = DeviceGrid::of(p);
    if (!grid)
        return false;
    SavedState state(p);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // copies land on whole pixels
    const double u = unitScale(docWidth) * scale;
    Fingerprint look = grid->look(scale);
    look << u;
    cache.begin(look.bytes());
    for (const Shape& shape : shapes) {
        if (!finiteBox(shape.x, shape.y, shape.width, shape.height))
            continue;
        const Fingerprint drawing = fingerprintOf(shape);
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
    return true;
}

bool drawBannerThroughCache(QPainter& p, const MapSettings& s, double docWidth, double scale, const QImage& logo,
                            SpriteCache& cache) {
    const std::optional<DeviceGrid> grid = DeviceGrid::of(p);
    if (!grid)
        return false;
    SavedState state(p);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // copies land on whole pixels
    cache.begin(grid->look(scale).bytes());
    // Text may run past the banner's ends, so the image spans the visible width too; it reaches
    // well above and below for tall glyphs and the title's shadow.
    const double hb = bannerHeight(docWidth) * scale;
    const QRectF area = grid->device.visibleLogical();
    const double left = std::min(0.0, area.left());
    const QRectF bounds(left, -hb / 2, std::max(docWidth * scale, area.right()) - left, 2 * hb);
    const QRect pixels = grid->toDevice(bounds);
    Fingerprint drawing;
#define TARMELO_FINGERPRINT_FIELD(type, name, init) drawing << s.name;
    TARMELO_MAP_SETTINGS_FIELDS(TARMELO_FINGERPRINT_FIELD)
#undef TARMELO_FINGERPRINT_FIELD
    const QRect placed = pixels.translated(-grid->whole);
    drawing << docWidth << logo.cacheKey() << placed.x() << placed.y() << placed.width() << placed.height();
    const QString id = QStringLiteral("banner");
    if (const SpriteCache::Sprite* sprite = cache.find(id, drawing.bytes()))
        grid->copy(p, *sprite);
    else
        grid->paintThrough(p, cache, id, drawing.bytes(), pixels,
                           [&](QPainter& target) { drawBanner(target, s, docWidth, scale, logo); });
    cache.end();
    return true;
}

}  // namespace tarmelo
