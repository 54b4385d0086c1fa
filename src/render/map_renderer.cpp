#include "render/map_renderer.h"
#include "render/pixel_math.h"

#include "render/colors.h"
#include "render/device_view.h"
#include "render/item_painting.h"
#include "render/map_measures.h"
#include "render/repaint_cache.h"
#include "render/shadow.h"

#include <QLinearGradient>

#include <algorithm>
#include <cmath>

namespace tarmelo {

void drawMap(QPainter& p, const ImageDocument& doc, const QImage& picture, const MapSettings& settings, double scale,
             const PictureLookup& pictures, RepaintCache* cache) {
    // A repaint that would lay down the same picture and layers under the same slots puts the kept
    // composition down alone: it covers every pixel they would have drawn.
    std::optional<QByteArray> under;
    if (cache)
        under = underSlotsKey(p, doc, picture, scale, pictures, *cache);
    if (!cache || !under || !putKeptSlots(p, doc.slots, settings, doc.width, scale, *under, cache->slots)) {
        drawPicture(p, picture, doc.width, doc.height, scale, cache ? &cache->picture : nullptr);
        drawLayers(p, doc.overlays, scale, pictures, cache ? &cache->layers : nullptr);
        if (!cache
            || !drawSlotsThroughCache(p, doc.slots, settings, doc.width, scale, cache->slots,
                                      under.value_or(QByteArray())))
            drawSlots(p, doc.slots, settings, doc.width, scale);
    }
    drawShapes(p, doc.shapes, doc.width, scale, cache ? &cache->shapes : nullptr);
    QImage logo;
    if (settings.showHeader && settings.logoImage && !settings.logoImage->isEmpty() && pictures)
        logo = pictures(*settings.logoImage);
    // Placed above the picture, the banner takes a strip of its own over the picture's top edge.
    SavedState state(p);
    p.translate(0, -bannerStrip(settings, doc.width) * scale);
    drawBanner(p, settings, doc.width, scale, logo);
}

PictureDraw planPicture(const QPainter& p, const QImage& picture, double width, double height, double scale,
                        PicturePyramid* pyramid) {
    if (picture.isNull() || !(width > 0) || !(height > 0) || !(scale > 0) || !std::isfinite(width * height * scale))
        return {};
    PictureDraw plan;
    plan.rect = QRectF(0, 0, width * scale, height * scale);
    // Device pixels per painter unit, as the painter really maps them (a high-density screen, or
    // rendering into a denser image).
    const double dpr = std::max(1e-6, std::abs(p.deviceTransform().m11() / p.worldTransform().m11()));
    if (scale * dpr * picture.width() / width >= 1
        || !std::isfinite(plan.rect.width() * dpr * plan.rect.height() * dpr)) {
        plan.image = picture;
        return plan;
    }
    // Reduced copies are made in whole device pixels: sharper than sampling the full picture, and
    // copied as a plain blit (their edges within half a pixel of the exact rectangle).
    const QSize size(std::max(1, roundToInt(plan.rect.width() * dpr)),
                     std::max(1, roundToInt(plan.rect.height() * dpr)));
    const ReducedPicture reduced = pyramid ? pyramid->reduced(picture, size, dpr) : reducePicture(picture, size, dpr);
    if (reduced.image.isNull()) {
        // Sampled plainly: smoothing a large stand-in costs a frame of its own.
        plan.kind = PictureDraw::StandIn;
        plan.image = pyramid->standIn(picture, size);
    } else {
        plan.kind = reduced.exact ? PictureDraw::Exact : PictureDraw::Scaled;
        plan.image = reduced.image;
    }
    return plan;
}

void drawPicture(QPainter& p, const QImage& picture, double width, double height, double scale,
                 PicturePyramid* pyramid) {
    const PictureDraw plan = planPicture(p, picture, width, height, scale, pyramid);
    if (plan.image.isNull())
        return;
    SavedState state(p);
    p.setRenderHint(QPainter::SmoothPixmapTransform, plan.kind != PictureDraw::StandIn);
    if (plan.kind == PictureDraw::Exact)
        p.drawImage(QPointF(0, 0), plan.image);
    else
        p.drawImage(plan.rect, plan.image);
}

void drawLayers(QPainter& p, const QList<Layer>& layers, double scale, const PictureLookup& pictures,
                SpriteCache* cache) {
    if (cache && drawLayersThroughCache(p, layers, scale, pictures, *cache))
        return;
    SavedState state(p);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Layer& layer : layers) {
        const QImage picture = layerPicture(layer, pictures);
        if (picture.isNull() || layerOpacity(layer) <= 0)
            continue;
        drawLayer(p, layer, picture, scale);
    }
}

namespace {

// The slots' drawing on a painter set up for it (see drawSlots).
void paintSlots(QPainter& p, const QList<Slot>& slots, const MapSettings& settings, double docWidth, double scale) {
    SlotLook look(settings, docWidth, scale);
    const std::optional<DeviceView> device = DeviceView::of(p);
    const QRectF visible = device ? device->visibleLogical() : visibleArea(p);
    std::optional<SpriteLabelSizes> sprites;
    p.setPen(look.outline);
    p.setBrush(look.fill);
    for (const Slot& slot : slots) {
        const SlotReach reach = slot.points.size() < 2 ? SlotReach() : slotReaches(slot, look, scale, visible);
        if (!reach.any())
            continue;
        const QPainterPath path = slotPath(slot, scale);
        if (path.isEmpty())
            continue;
        // A strip of the screen (a pan's) meets many labels' boxes but few outlines.
        if (reach.outline)
            p.drawPath(path);
        if (!reach.label)
            continue;

        const std::optional<QPointF> at = labelAnchor(slot, look, scale);
        if (!at)
            continue;
        const double size = look.labelSizeOf(slot);
        // Fitted labels are smaller than the full size the first look went by; a strip of the
        // screen meets few of them.
        if (size < look.labelSize && !labelReaches(slot, look, size, scale, visible))
            continue;
        if (device) {
            if (!sprites)
                sprites.emplace(*device, look);
            if (sprites->at(size).draw(p, slot.label, *at))
                continue;
        }
        // Text outlines are filled through the painter's fill, leaving its pen and brush.
        const QPainterPath text = look.face().outline(slot.label, size, *at, Qt::AlignHCenter);
        if (const QPen stroke = look.labelStroke(size); stroke.style() != Qt::NoPen)
            p.strokePath(text, stroke);
        p.fillPath(text, look.labelColor);
    }
}

// Bands of an image drawn at once, in rows of at least this many.
constexpr int kMinBandRows = 256;
constexpr qint64 kMinBandedPixels = 2'000'000;

// The slots of a large image (an export) drawn in horizontal bands on the pool's threads at once,
// each into an image over just its rows. Every pixel gets the same slots blended in the same order
// as in one pass, so the pixels are the same. False, drawing nothing, where that does not apply.
bool paintSlotsInBands(QPainter& p, const QList<Slot>& slots, const MapSettings& settings, double docWidth,
                       double scale) {
    QPaintDevice* target = p.device();
    if (!target || target->devType() != QInternal::Image || p.hasClipping()
        || p.deviceTransform().type() > QTransform::TxScale)
        return false;
    auto* image = static_cast<QImage*>(target);
    // At another pixel ratio the bands' translation would be a fraction of a painter unit, not
    // always exact.
    if (image->devicePixelRatio() != 1)
        return false;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int bands = std::min(pool->maxThreadCount(), image->height() / kMinBandRows);
    if (bands < 2 || qint64(image->width()) * image->height() < kMinBandedPixels
        || pool->contains(QThread::currentThread()))
        return false;
    // The painter writes into the image, so it is not shared and this does not copy it.
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const QTransform m = p.deviceTransform();
    const QPainter::RenderHints hints = p.renderHints();
    const auto band = [&, bits, stride, m, hints](int top, int bottom) {
        QImage rows(bits + top * stride, image->width(), bottom - top, stride, image->format());
        QPainter bp(&rows);
        bp.setRenderHints(hints);
        bp.setTransform(m * QTransform::fromTranslate(0, -top));  // whole pixels: exact
        paintSlots(bp, slots, settings, docWidth, scale);
    };
    QSemaphore done;
    int started = 0;
    for (int i = 0; i < bands; ++i) {
        const int top = int(qint64(image->height()) * i / bands);
        const int bottom = int(qint64(image->height()) * (i + 1) / bands);
        // A band the pool has no thread for is drawn here (see paintSerially).
        if (pool->tryStart([&band, &done, top, bottom] {
                band(top, bottom);
                done.release();
            }))
            ++started;
        else
            paintSerially(p, [&] { band(top, bottom); });
    }
    done.acquire(started);
    return true;
}

}  // namespace

void drawSlots(QPainter& p, const QList<Slot>& slots, const MapSettings& settings, double docWidth, double scale,
               SlotComposition* cache) {
    if (cache && drawSlotsThroughCache(p, slots, settings, docWidth, scale, *cache))
        return;
    SavedState state(p);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Copied images land on whole device pixels; without this hint they are plain blits.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (paintSlotsInBands(p, slots, settings, docWidth, scale))
        return;
    paintSerially(p, [&] { paintSlots(p, slots, settings, docWidth, scale); });
}

void drawShapes(QPainter& p, const QList<Shape>& shapes, double docWidth, double scale, SpriteCache* cache) {
    if (cache && drawShapesThroughCache(p, shapes, docWidth, scale, *cache))
        return;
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

void drawBanner(QPainter& p, const MapSettings& s, double docWidth, double scale, const QImage& logo) {
    if (!s.showHeader || !(docWidth > 0) || !std::isfinite(docWidth) || !(scale > 0))
        return;
    const double W = docWidth * scale;
    const double hb = bannerHeight(docWidth) * scale;
    const double u = unitScale(docWidth) * scale;
    // A view of the yard below it leaves the banner out, whose texts are costly to shape. Its
    // texts are at most half its height, so their glyphs and the title's shadow stay within its
    // height again above and below it; the logo's rim reaches twice its width past the logo.
    const double reach = hb + 2 * std::max(0.0, s.logoStrokeWidth * scale) + 16 * u + 2;
    const QRectF visible = visibleArea(p);
    if (visible.isEmpty() || visible.top() > hb + reach || visible.bottom() < -reach)
        return;
    // Drawn in full every time: a kept image cut to the screen shaded the title differently near
    // the screen's edge. The title's shadow keeps its own last image.
    SavedState state(p);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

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

void drawTintedOutline(QPainter& p, const QImage& picture, double x, double y, double w, double h, const QColor& color,
                       double o) {
    // A rim past the pixel limit covers nothing that could be drawn sensibly.
    if (picture.isNull() || !(o > 0) || !(o < kPixelLimit) || !(w > 0) || !(h > 0))
        return;
    const int c = ceilToInt(o);
    const QRect full(0, 0, std::max(1, roundToInt(w + 2.0 * c)), std::max(1, roundToInt(h + 2.0 * c)));
    // Only the part of the silhouette whose copies can reach the visible area is built.
    const QRectF visible = visibleArea(p).translated(-(x - c), -(y - c)).adjusted(-o - 1, -o - 1, o + 1, o + 1);
    const QRect part = alignedRect(visible) & full;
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

}  // namespace tarmelo
