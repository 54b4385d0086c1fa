#include "render/repaint_cache.h"

#include "render/device_view.h"
#include "render/item_painting.h"
#include "render/map_measures.h"
#include "render/pixel_math.h"

#include <QPaintEngine>
#include <QRegion>

#include <cmath>
#include <cstring>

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
        // A view panned by whole pixels keeps its fraction only up to rounding (12.37 + 7 - 19 is
        // not 0.37), which moves nothing by a visible amount.
        f << scale << device.ratio << qRound64(phase.x() * 4096) << qRound64(phase.y() * 4096);
        return f;
    }

    // `paint`, in the painter's coordinates, drawn into an image covering the device's `pixels`.
    template <typename Paint>
    QImage render(const QRect& pixels, QPainter::RenderHints hints, Paint&& paint) const {
        QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return image;
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(device.ratio);
        QPainter sp(&image);
        sp.setRenderHints(hints);  // as the painter it stands in for starts
        sp.translate((device.translation - QPointF(pixels.topLeft())) / device.ratio);
        paintSerially(sp, [&] { paint(sp); });
        return image;
    }

    // Past this many bytes of new images a drawing draws its other items directly: one screen.
    qint64 frameBudget() const { return qint64(visible().width()) * qint64(visible().height()) * 4; }

    // Draws an item `cache` has no image of: into a new image covering the device's `pixels`
    // (cut to the screen), kept and copied; directly when it is too large, or the frame's or the
    // cache's budget is taken; not at all when it cannot be seen.
    template <typename Paint>
    void paintThrough(QPainter& p, SpriteCache& cache, const QString& id, const QByteArray& drawing,
                      const QRect& pixels, Paint&& paint) const {
        const QRect screen = alignedRect(visible());
        const QRect onScreen = pixels & screen;
        if (onScreen.isEmpty())
            return;  // drawn once it comes into view
        // An item at the screen's edge is kept with a margin past it, so that the next frames of a
        // pan copy it rather than drawing it again each time a few more of its pixels show.
        const int margin = std::max(64, std::min(screen.width(), screen.height()) / 4);
        const QRect shown = pixels & screen.adjusted(-margin, -margin, margin, margin);
        const qint64 bytes = qint64(shown.width()) * shown.height() * 4;
        if (cache.fresh() || double(onScreen.width()) * onScreen.height() > largestSprite() || !cache.hasRoom(bytes)
            || !cache.spend(bytes, frameBudget())) {
            p.save();
            paint(p);
            p.restore();
            return;
        }
        QImage image = render(shown, p.renderHints(), paint);
        if (image.isNull())
            return;
        // Copies are bound by the bytes they read, so clear borders are left out of them.
        const QRect ink = inkBounds(image);
        if (ink.isEmpty())
            image = QImage();  // kept as drawing nothing
        const QRect covers = shown.translated(-whole);
        SpriteCache::Sprite sprite{std::move(image), covers.topLeft(), ink, covers,
                                   shown == pixels ? QRect() : pixels.translated(-whole)};
        copy(p, sprite);
        cache.insert(id, drawing, std::move(sprite));
    }

    // A kept image of an item that was cut to the screen serves while what shows of the item
    // lies within what was drawn.
    const SpriteCache::Sprite* kept(SpriteCache& cache, const QString& id, const QByteArray& drawing) const {
        const SpriteCache::Sprite* sprite = cache.find(id, drawing);
        if (!sprite || sprite->full.isEmpty())
            return sprite;
        const QRect shows = sprite->full & alignedRect(visible()).translated(-whole);
        return shows.isEmpty() || sprite->covers.contains(shows) ? sprite : nullptr;
    }

    // Copies a kept image, placed at device pixel `at` less the translation's whole pixels.
    void copy(QPainter& p, const SpriteCache::Sprite& sprite) const {
        if (sprite.image.isNull())
            return;
        const QRect part = sprite.ink.isEmpty() ? sprite.image.rect() : sprite.ink;
        const QPoint at = sprite.at + whole + part.topLeft();
        if (visible().intersects(QRectF(at, part.size())))
            p.drawImage(toLogical(at), sprite.image, part);
    }
};

// The image a painter writes into (a widget's backing store on raster platforms, an image), when
// its pixels are 32-bit words that can be compared and copied as they are.
QImage* writtenImage(const QPainter& p) {
    QPaintEngine* engine = p.paintEngine();
    QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
    if (!target || target->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(target);
    const QImage::Format format = image->format();
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32 ? image : nullptr;
}

// Whether `a`'s pixels in `area` are `b`'s from `from` on.
bool samePixels(const QImage& a, const QRect& area, const QImage& b, QPoint from) {
    const std::size_t bytes = std::size_t(area.width()) * 4;
    for (int y = 0; y < area.height(); ++y) {
        const uchar* one = a.constScanLine(area.top() + y) + std::size_t(area.left()) * 4;
        const uchar* other = b.constScanLine(from.y() + y) + std::size_t(from.x()) * 4;
        if (std::memcmp(one, other, bytes) != 0)
            return false;
    }
    return true;
}

// `from`'s pixels from `at` on into `area` of `to`.
void copyPixels(const QImage& from, QPoint at, QImage& to, const QRect& area) {
    const std::size_t bytes = std::size_t(area.width()) * 4;
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(to.scanLine(area.top() + y) + std::size_t(area.left()) * 4,
                    from.constScanLine(at.y() + y) + std::size_t(at.x()) * 4, bytes);
}

QRect rectOf(QSize size) { return QRect(QPoint(), size); }

// `v` wrapped into [0, size).
int wrapped(int v, int size) { return (v % size + size) % size; }

// The parts of `area` (pixels of an image of `size` that wraps around, whose pixel `wrap` holds
// its top-left), each with where it lies in the image: up to four where the area crosses the
// image's edges.
template <typename Part>
void forEachWrappedPart(QSize size, QPoint wrap, const QRect& area, Part&& part) {
    const auto split = [](int from, int length, int start, int size, auto&& each) {
        const int at = wrapped(from + start, size);
        const int first = std::min(length, size - at);
        each(from, first, at);
        if (first < length)
            each(from + first, length - first, 0);
    };
    split(area.top(), area.height(), wrap.y(), size.height(), [&](int y, int h, int atY) {
        split(area.left(), area.width(), wrap.x(), size.width(),
              [&](int x, int w, int atX) { part(QRect(x, y, w, h), QPoint(atX, atY)); });
    });
}

// Whether the device's pixels from `origin` on match `image` (wrapped at `wrap`) over `area`.
bool sameAsWrapped(const QImage& device, QPoint origin, const QRect& area, const QImage& image, QPoint wrap) {
    bool same = true;
    forEachWrappedPart(image.size(), wrap, area, [&](const QRect& part, QPoint at) {
        same = same && samePixels(device, part.translated(origin), image, at);
    });
    return same;
}

// The device's pixels from `origin` on into `area` of `image` (wrapped at `wrap`).
void copyIntoWrapped(const QImage& device, QPoint origin, QImage& image, const QRect& area, QPoint wrap) {
    forEachWrappedPart(image.size(), wrap, area, [&](const QRect& part, QPoint at) {
        copyPixels(device, origin + part.topLeft(), image, QRect(at, part.size()));
    });
}

// The image's pixels from the composition's top-left on, unwrapped.
QImage unwrapped(const QImage& image, QPoint wrap) {
    if (wrap.isNull())
        return image;
    QImage plain(image.size(), image.format());
    if (plain.isNull())
        return plain;
    plain.setDevicePixelRatio(image.devicePixelRatio());
    forEachWrappedPart(image.size(), wrap, image.rect(),
                       [&](const QRect& part, QPoint at) { copyPixels(image, at, plain, part); });
    return plain;
}

// Puts a composition's pixels in place of the device's at `screen`, within the painter's clip.
bool putComposition(QPainter& p, const DeviceGrid& grid, const QRect& screen,
                    const SlotComposition::Composition& composition) {
    SavedState state(p);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setOpacity(1);
    const QImage& image = composition.image;
    if (composition.wrap.isNull()) {
        p.drawImage(grid.toLogical(screen.topLeft()), image);
        return true;
    }
    forEachWrappedPart(image.size(), composition.wrap, image.rect(), [&](const QRect& part, QPoint at) {
        p.drawImage(grid.toLogical(screen.topLeft() + part.topLeft()), image, QRect(at, part.size()));
    });
    return true;
}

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

// The device pixels a painter shows of the image it writes into; empty when it writes elsewhere.
QRect shownPixels(const DeviceGrid& grid, const QImage* device) {
    return device ? alignedRect(grid.visible()) & device->rect() : QRect();
}

// Everything the slots' drawing depends on at this view.
QByteArray slotsDrawing(const DeviceGrid& grid, const QList<Slot>& slots, const MapSettings& settings, double docWidth,
                        double scale) {
    const SlotLook look(settings, docWidth, scale);
    Fingerprint drawing = grid.look(scale);
    drawing << look.outline.widthF() << quint64(look.fill.color().rgba64()) << look.labelSize << look.labelOutline
            << quint64(look.labelColor.rgba64()) << quint64(look.labelPen.color().rgba64()) << look.families
            << settings.labelFit << settings.labelStrokeWidth << docWidth << slots.size();
    for (const Slot& slot : slots) {
        const Fingerprint one = fingerprintOf(slot);
        drawing << one.bytes().size();
        drawing.append(one.bytes());
    }
    return drawing.bytes();
}

// The device pixels a layer's drawing may reach.
QRect layerPixels(const DeviceGrid& grid, const Layer& layer, double scale) {
    // The rim's copies reach twice its width past the box (see drawTintedOutline).
    const double reach = 2 * layerOutline(layer, scale) + 3;
    return grid.toDevice(layerBox(layer, scale).adjusted(-reach, -reach, reach, reach));
}

// The kept images drawLayersThroughCache would copy for `layers`, each by its identity and place;
// none when it would draw any layer otherwise.
std::optional<QByteArray> keptLayers(const DeviceGrid& grid, const QList<Layer>& layers, double scale,
                                     const PictureLookup& pictures, SpriteCache& cache) {
    Fingerprint key;
    for (const Layer& layer : layers) {
        const QImage picture = layerPicture(layer, pictures);
        if (picture.isNull() || layerOpacity(layer) <= 0
            || !layerPixels(grid, layer, scale).intersects(alignedRect(grid.visible())))
            continue;  // drawn neither way
        if (cache.look() != grid.look(scale).bytes())
            return std::nullopt;
        Fingerprint drawing = fingerprintOf(layer);
        drawing << picture;
        const SpriteCache::Sprite* sprite = grid.kept(cache, layer.id, drawing.bytes());
        if (!sprite)
            return std::nullopt;
        key << sprite->image << sprite->at.x() << sprite->at.y() << sprite->ink.x() << sprite->ink.y()
            << sprite->ink.width() << sprite->ink.height();
    }
    return key.bytes();
}

// Whether every pixel of `image` is opaque, remembered for the last two images asked about.
bool opaqueImage(const QImage& image, RepaintCache& cache) {
    for (const auto& [key, known] : cache.opaque)
        if (key == image.cacheKey())
            return known;
    bool opaque = !image.hasAlphaChannel();
    if (!opaque && (image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32)) {
        opaque = true;
        for (int y = 0; y < image.height() && opaque; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            QRgb all = 0xff000000;
            for (int x = 0; x < image.width(); ++x)
                all &= line[x];
            opaque = qAlpha(all) == 255;
        }
    }
    cache.opaque[1] = cache.opaque[0];
    cache.opaque[0] = {image.cacheKey(), opaque};
    return opaque;
}

void appendRegion(Fingerprint& key, const QRegion& region) {
    key << region.rectCount();
    for (const QRect& r : region)
        key << r.x() << r.y() << r.width() << r.height();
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
        if (const SpriteCache::Sprite* sprite = grid->kept(cache, layer.id, drawing.bytes())) {
            grid->copy(p, *sprite);
            continue;
        }
        grid->paintThrough(p, cache, layer.id, drawing.bytes(), layerPixels(*grid, layer, scale),
                           [&](QPainter& target) {
                               target.setRenderHint(QPainter::SmoothPixmapTransform);
                               drawLayer(target, layer, picture, scale);
                           });
    }
    cache.end();
    return true;
}

bool drawSlotsThroughCache(QPainter& p, const QList<Slot>& slots, const MapSettings& settings, double docWidth,
                           double scale, SlotComposition& cache, const QByteArray& under) {
    const std::optional<DeviceGrid> grid = DeviceGrid::of(p);
    QImage* device = grid ? writtenImage(p) : nullptr;
    if (!device)
        return false;
    const QRect screen = shownPixels(*grid, device);
    if (screen.isEmpty())
        return true;  // nothing drawn could be seen

    // Slots overlap (labels reach far past them) and lie over the picture, and every blend onto
    // an image with clear pixels rounds differently from the same blend onto the picture. So the
    // slots are drawn plainly over a copy of the pixels under them, which gives the plain path's
    // pixels exactly, and that copy is kept: a repaint over the same pixels with the same slots
    // puts it down as it is.
    const QByteArray drawing = slotsDrawing(*grid, slots, settings, docWidth, scale);
    const QRect placed = screen.translated(-grid->whole);
    SlotComposition::Composition& kept = cache.composition();
    const bool sameSlots = kept.slots == drawing;
    const auto sameUnder = [&](const QImage& under, QPoint wrap) {
        return under.size() == screen.size()
               && sameAsWrapped(*device, screen.topLeft(), rectOf(screen.size()), under, wrap);
    };
    const bool underKept = kept.placed == placed && sameUnder(kept.under, kept.wrap);
    if (sameSlots && underKept) {
        cache.dropComposing();
        kept.underKey = under;
        return putComposition(p, *grid, screen, kept);
    }
    if (std::optional<SlotComposition::Composition> done =
            cache.takeComposed(drawing, placed, [&](const QImage& image) { return sameUnder(image, {}); })) {
        kept = std::move(*done);
        kept.underKey = under;
        cache.dropComposing();
        return putComposition(p, *grid, screen, kept);
    }

    const DeviceView& view = grid->device;
    const QPointF offset = (view.translation - QPointF(screen.topLeft())) / view.ratio;
    const QPainter::RenderHints hints = p.renderHints();
    // The slots drawn over `image`, whose top-left is `at` of the composition.
    const auto drawOver = [slots, settings, docWidth, scale, offset, hints](QImage& image, QPoint at) {
        QPainter target(&image);
        target.setRenderHints(hints);
        target.translate(offset - QPointF(at) / image.devicePixelRatio());
        drawSlots(target, slots, settings, docWidth, scale);
    };

    if (sameSlots && view.ratio == 1 && kept.image.size() == screen.size() && kept.under.size() == screen.size()) {
        // A pan by whole pixels: where both places show the same pixels under the slots, the
        // slots over them are as they were; only what comes into view is drawn.
        const QRect both = kept.placed & placed;
        const QPoint moved = placed.topLeft() - kept.placed.topLeft();
        const QPoint wrap(wrapped(kept.wrap.x() + moved.x(), screen.width()),
                          wrapped(kept.wrap.y() + moved.y(), screen.height()));
        const QRect inView = both.translated(-placed.topLeft());
        if (!both.isEmpty() && sameAsWrapped(*device, screen.topLeft(), inView, kept.under, wrap)) {
            cache.dropComposing();
            kept.placed = placed;
            kept.origin = view.translation;
            kept.wrap = wrap;
            kept.underKey = under;
            QRegion todo(rectOf(screen.size()));
            todo -= inView;
            uchar* bits = kept.image.bits();
            const qsizetype stride = kept.image.bytesPerLine();
            for (const QRect& part : todo) {
                copyIntoWrapped(*device, screen.topLeft(), kept.under, part, wrap);
                copyIntoWrapped(*device, screen.topLeft(), kept.image, part, wrap);
                // Drawn into an image over just the part's pixels: the engine then rasterises the
                // slots only where they meet it, where a clip would have it rasterise each slot
                // whole and cut its spans afterwards.
                forEachWrappedPart(screen.size(), wrap, part, [&](const QRect& piece, QPoint at) {
                    QImage inPlace(bits + at.y() * stride + std::size_t(at.x()) * 4, piece.width(), piece.height(),
                                   stride, kept.image.format());
                    drawOver(inPlace, piece.topLeft());
                });
            }
            return putComposition(p, *grid, screen, kept);
        }
    }

    SlotComposition::Composition next{
        drawing, grid->look(scale).bytes(), placed, scale, view.translation, {}, {}, under, {}};
    next.under = cache.spare(screen.size(), device->format(), view.ratio);
    if (next.under.isNull())
        return false;
    copyPixels(*device, screen.topLeft(), next.under, rectOf(screen.size()));
    if (!kept.image.isNull() && kept.scale != scale) {
        // A new scale, of which a wheel zoom passes through many: composing every slot, with
        // glyph images made for it, would hold up the frame, so that runs in the background and
        // the last composition, placed in this view, stands in meanwhile. Edits and pans are
        // drawn at once, so that a drag follows the pointer.
        cache.composeInBackground(next, [drawOver](const QImage& under) {
            QImage image = under.copy();
            drawOver(image, {});
            return image;
        });
        cache.setShowsStandIn(true);
        SavedState state(p);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(1);
        const double k = scale / kept.scale;
        const QPointF keptAt =
            QPointF(kept.placed.topLeft()) + QPointF(floorToInt(kept.origin.x()), floorToInt(kept.origin.y()));
        const QPointF at = (keptAt - kept.origin) * k + view.translation;
        p.drawImage(QRectF(view.toLogical(at), QSizeF(kept.image.size()) * k / view.ratio),
                    unwrapped(kept.image, kept.wrap));
        return true;
    }
    cache.dropComposing();

    next.image = cache.spare(screen.size(), device->format(), view.ratio);
    if (next.image.isNull())
        return false;
    copyPixels(next.under, {}, next.image, rectOf(screen.size()));
    drawOver(next.image, {});
    cache.recycle(std::move(kept.under));
    cache.recycle(std::move(kept.image));
    kept = std::move(next);
    return putComposition(p, *grid, screen, kept);
}

std::optional<QByteArray> underSlotsKey(const QPainter& p, const ImageDocument& doc, const QImage& picture,
                                        double scale, const PictureLookup& pictures, RepaintCache& cache) {
    const std::optional<DeviceGrid> grid = DeviceGrid::of(p);
    const QImage* device = grid ? writtenImage(p) : nullptr;
    const QRect screen = grid ? shownPixels(*grid, device) : QRect();
    if (screen.isEmpty() || cache.busy() || p.compositionMode() != QPainter::CompositionMode_SourceOver
        || p.opacity() != 1)
        return std::nullopt;
    const PictureDraw plan = planPicture(p, picture, doc.width, doc.height, scale, &cache.picture);
    if (plan.image.isNull() || plan.kind == PictureDraw::StandIn || !opaqueImage(plan.image, cache))
        return std::nullopt;
    // An opaque picture puts its own pixels down wherever it covers a pixel whole, whatever lay
    // there; its edges are blended (antialiased, sampled between pixels), so they are left out.
    const DeviceView& view = grid->device;
    const QRectF drawn = plan.kind == PictureDraw::Exact
                             ? QRectF(view.translation, QSizeF(plan.image.size()))
                             : QRectF(view.toDevice(plan.rect.topLeft()), plan.rect.size() * view.ratio);
    const QRect whole(QPoint(ceilToInt(drawn.left() + 2), ceilToInt(drawn.top() + 2)),
                      QPoint(floorToInt(drawn.right() - 2) - 1, floorToInt(drawn.bottom() - 2) - 1));
    if (!whole.contains(screen))
        return std::nullopt;
    const std::optional<QByteArray> layers = keptLayers(*grid, doc.overlays, scale, pictures, cache.layers);
    if (!layers)
        return std::nullopt;
    // The same drawing with the same clip puts down the same pixels; a clip of other spans may
    // round the picture's sampling differently, so it is part of the name.
    const QTransform m = p.deviceTransform();
    Fingerprint key;
    key << int(plan.kind) << plan.image << plan.rect.x() << plan.rect.y() << plan.rect.width() << plan.rect.height()
        << m.m11() << m.m22() << m.dx() << m.dy() << int(p.renderHints()) << screen.x() << screen.y() << screen.width()
        << screen.height() << device->width() << device->height() << int(device->format()) << p.hasClipping();
    if (p.hasClipping())
        appendRegion(key, p.clipRegion());
    if (const QPaintEngine* engine = p.paintEngine())
        appendRegion(key, engine->systemClip());
    key.append(*layers);
    return key.bytes();
}

bool putKeptSlots(QPainter& p, const QList<Slot>& slots, const MapSettings& settings, double docWidth, double scale,
                  const QByteArray& under, SlotComposition& cache) {
    const SlotComposition::Composition& kept = cache.composition();
    if (under.isEmpty() || kept.underKey != under || kept.image.isNull() || cache.composing())
        return false;
    const std::optional<DeviceGrid> grid = DeviceGrid::of(p);
    const QRect screen = grid ? shownPixels(*grid, writtenImage(p)) : QRect();
    if (screen.isEmpty() || kept.placed != screen.translated(-grid->whole) || kept.image.size() != screen.size()
        || kept.slots != slotsDrawing(*grid, slots, settings, docWidth, scale))
        return false;
    return putComposition(p, *grid, screen, kept);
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
        if (const SpriteCache::Sprite* sprite = grid->kept(cache, shape.id, drawing.bytes())) {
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

}  // namespace tarmelo
