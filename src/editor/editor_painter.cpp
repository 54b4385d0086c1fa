#include "editor/editor_painter.h"

#include "editor/editor_session.h"
#include "render/asset_images.h"
#include "render/geometry.h"
#include "render/map_renderer.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarmelo {

namespace {

// The backdrop's shadow: blur 24, that is a Gaussian of sigma 12 reaching about 36 pixels out.
constexpr double kShadowSigma = 12;
constexpr int kShadowReach = 36;
constexpr int kShadowCore = 2 * kShadowReach;  // the tile's inner square; larger boxes stretch its middle
constexpr double kShadowAlpha = 0.5;

bool isOpaque(const QImage& image) {
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

double normalCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// A `w` × `h` box blurred, with `kShadowReach` of margin on every side.
QImage shadowTile(int w, int h) {
    QImage tile(w + 2 * kShadowReach, h + 2 * kShadowReach, QImage::Format_ARGB32_Premultiplied);
    const auto profile = [](int size, int length) {
        std::vector<double> v(length);
        for (int i = 0; i < length; ++i) {
            const double t = i + 0.5 - kShadowReach;
            v[i] = normalCdf(t / kShadowSigma) - normalCdf((t - size) / kShadowSigma);
        }
        return v;
    };
    const auto fx = profile(w, tile.width());
    const auto fy = profile(h, tile.height());
    for (int y = 0; y < tile.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < tile.width(); ++x)
            line[x] = qRgba(0, 0, 0, qRound(255 * kShadowAlpha * fx[x] * fy[y]));
    }
    return tile;
}

QPen markPen(const QColor& color, double width, std::optional<std::pair<double, double>> dash = {}) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);  // dashes exactly as long as they are specified
    pen.setJoinStyle(Qt::MiterJoin);
    if (dash)
        pen.setDashPattern({dash->first / width, dash->second / width});  // Qt counts dashes in pen widths
    return pen;
}

QRectF screenRect(const ViewTransform& v, const Box& b) {
    return {b.x * v.scale + v.ox, b.y * v.scale + v.oy, b.width * v.scale, b.height * v.scale};
}

QPolygonF screenPolygon(const ViewTransform& v, const Polygon& points) {
    QPolygonF out;
    out.reserve(points.size());
    for (const Point& pt : points)
        out.append(v.toScreen(pt));
    return out;
}

// A dashed frame with the eight resize handles, for the selected layer or shape.
void paintBoxFrame(QPainter& p, const ViewTransform& v, const Box& box, const QColor& color) {
    p.setBrush(Qt::NoBrush);
    p.setPen(markPen(color, 1.5, std::pair{6.0, 4.0}));
    p.drawRect(screenRect(v, box));
    p.setPen(markPen(color, 1.5));
    p.setBrush(QColor(0xff, 0xff, 0xff));
    for (const Point& h : handlePoints(box)) {
        const QPointF c = v.toScreen(h);
        p.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8));
    }
}

void paintDisc(QPainter& p, QPointF centre, double radius, const QColor& fill, std::optional<QPen> outline) {
    p.setBrush(fill);
    p.setPen(outline ? *outline : QPen(Qt::NoPen));
    p.drawEllipse(centre, radius, radius);
}

void paintSelectedSlot(QPainter& p, const EditorSession& s, const Slot& slot, const ImageDocument& doc) {
    const ViewTransform& v = s.view;
    const QColor blue(0x19, 0xc3, 0xff);
    p.setBrush(Qt::NoBrush);
    p.setPen(markPen(blue, 2));
    p.drawPolygon(screenPolygon(v, slot.points));
    for (const Point& pt : slot.points)
        paintDisc(p, v.toScreen(pt), 0.7 * kVertexRadius, blue, markPen(Qt::white, 2));

    const LabelBox label = labelBox(slot, s.context.effectiveSettings(), doc.width);
    const QRectF frame = screenRect(v, label.box());
    const QColor yellow(0xff, 0xd2, 0x3f);
    p.setBrush(Qt::NoBrush);
    p.setPen(markPen(yellow, 1.5, std::pair{5.0, 4.0}));
    p.drawRect(frame);
    paintDisc(p, frame.topLeft(), 4, yellow, markPen(Qt::black, 1));
}

void paintPending(QPainter& p, const EditorSession& s) {
    QPainterPath path;
    path.moveTo(s.view.toScreen(s.pending.first()));
    for (qsizetype i = 1; i < s.pending.size(); ++i)
        path.lineTo(s.view.toScreen(s.pending[i]));
    if (s.hover)
        path.lineTo(s.view.toScreen(*s.hover));
    const QColor yellow(0xff, 0xd2, 0x3f);
    p.strokePath(path, markPen(yellow, 2));
    if (s.pending.size() >= 2) {
        path.closeSubpath();
        p.fillPath(path, QColor(255, 210, 63, qRound(0.15 * 255)));
    }
    for (qsizetype i = 0; i < s.pending.size(); ++i)
        paintDisc(p, s.view.toScreen(s.pending[i]), 5, i == 0 ? QColor(Qt::white) : yellow, std::nullopt);
}

// Slots that can reach `area` (image pixels). Culling only drops slots that would draw nothing on
// screen, which matters when zoomed in on a busy yard. The bound is generous: the polygon, its
// outline and a label box of a full em per character, all grown by the label's outline.
QList<Slot> slotsReaching(const QList<Slot>& slots, const MapSettings& settings, double docWidth, const QRectF& area) {
    const double unit = unitScale(docWidth);
    const double size = std::max(0.0, settings.labelSize * unit);
    const double grow = std::max(settings.strokeWidth * unit, size * std::max(0.0, settings.labelStrokeWidth) / 100) + 2;
    QList<Slot> out;
    out.reserve(slots.size());
    for (const Slot& slot : slots) {
        QRectF bound;
        bool finite = true;
        for (const Point& pt : slot.points) {
            finite = finite && std::isfinite(pt.x) && std::isfinite(pt.y);
            bound |= QRectF(pt.x, pt.y, 0, 0).normalized().adjusted(0, 0, 1e-9, 1e-9);
        }
        const Point label = labelPosition(slot);
        finite = finite && std::isfinite(label.x) && std::isfinite(label.y);
        const double halfWidth = 0.5 * size * std::max<qsizetype>(1, slot.label.size());
        bound |= QRectF(label.x - halfWidth, label.y - size, 2 * halfWidth, 2 * size);
        if (!finite || bound.adjusted(-grow, -grow, grow, grow).intersects(area))
            out.append(slot);
    }
    return out;
}

}  // namespace

const QImage& EditorPainter::scaledPicture(const QImage& picture, QSize size, double dpr) {
    if (m_scaledKey != picture.cacheKey()) {
        m_halves.clear();
        m_scaled = QImage();
        m_scaledKey = picture.cacheKey();
        // A screenshot is opaque even when its file carried an alpha channel; without one the
        // copy is drawn as a plain row copy instead of being blended.
        m_opaque = !picture.hasAlphaChannel() || isOpaque(picture);
    }
    if (m_scaled.size() != size) {
        // Each zoom level is scaled from the smallest halved copy still at least its size, made
        // once per picture: a wheel zoom rescales on every step, and a half copy reads a quarter.
        const auto covers = [&](QSize candidate) {
            return candidate.width() >= size.width() && candidate.height() >= size.height();
        };
        qsizetype level = 0;  // how many halvings the source has had
        for (;;) {
            if (level == m_halves.size()) {
                const QImage& last = level == 0 ? picture : m_halves.last();
                if (!covers(last.size() / 2))
                    break;
                m_halves.append(last.scaled(last.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            }
            if (!covers(m_halves[level].size()))
                break;
            ++level;
        }
        const QImage& source = level == 0 ? picture : m_halves[level - 1];
        m_scaled = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (m_opaque && m_scaled.hasAlphaChannel())
            m_scaled.convertTo(QImage::Format_RGB32);
    }
    m_scaled.setDevicePixelRatio(dpr);
    return m_scaled;
}

void EditorPainter::paintShadow(QPainter& p, const QRectF& rect) {
    const int cw = std::clamp(qRound(rect.width()), 1, kShadowCore);
    const int ch = std::clamp(qRound(rect.height()), 1, kShadowCore);
    if (m_shadow.width() != cw + 2 * kShadowReach || m_shadow.height() != ch + 2 * kShadowReach)
        m_shadow = shadowTile(cw, ch);

    // Nine pieces: corners as they are, the tile's middle row and column stretched along the edges.
    const double sx[] = {0, kShadowReach + cw / 2.0, kShadowReach + cw / 2.0, double(m_shadow.width())};
    const double sy[] = {0, kShadowReach + ch / 2.0, kShadowReach + ch / 2.0, double(m_shadow.height())};
    const double stretchX = std::max(0.0, rect.width() - cw);
    const double stretchY = std::max(0.0, rect.height() - ch);
    const double left = rect.x() - kShadowReach, top = rect.y() - kShadowReach;
    // Stretched pieces repeat one row or column, so plain sampling is exact and much cheaper.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const double dx[] = {left, left + sx[1], left + sx[1] + stretchX, left + sx[3] + stretchX};
    const double dy[] = {top, top + sy[1], top + sy[1] + stretchY, top + sy[3] + stretchY};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1)
                continue;  // under the backdrop
            const QRectF dst(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
            if (dst.isEmpty())
                continue;
            // A stretched piece samples the one column or row in the middle of the tile.
            QRectF src(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
            if (col == 1)
                src = QRectF(std::floor(sx[1]), src.y(), 1, src.height());
            if (row == 1)
                src = QRectF(src.x(), std::floor(sy[1]), src.width(), 1);
            p.drawImage(dst, m_shadow, src);
        }
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void EditorPainter::paintPicture(QPainter& p, const QImage& picture, double width, double height, double scale) {
    const QRectF rect(0, 0, width * scale, height * scale);
    paintShadow(p, rect);
    p.fillRect(rect, Qt::black);
    // Downscaled pictures come from a copy made once per zoom level in whole device pixels:
    // sharper than sampling the full picture on every repaint, and drawn as a plain blit (its
    // edges within half a pixel of the exact rectangle).
    // Device pixels per logical pixel, as the painter really maps them (a high-density screen, or
    // rendering into a denser image).
    const double dpr = std::max(1e-6, std::abs(p.deviceTransform().m11() / p.worldTransform().m11()));
    const double deviceScale = scale * dpr * picture.width() / std::max(1.0, width);
    if (deviceScale < 1) {
        const QSize size(std::max(1, qRound(rect.width() * dpr)), std::max(1, qRound(rect.height() * dpr)));
        const QImage& scaled = scaledPicture(picture, size, dpr);
        p.drawImage(QPointF(0, 0), scaled);
    } else {
        p.drawImage(rect, picture);
    }
}

void EditorPainter::paint(QPainter& p, const EditorSession& s, const QObject* owner,
                          const std::function<void()>& onPictureLoaded) {
    const ImageDocument* doc = s.doc();
    if (!doc)
        return;
    const ViewTransform& v = s.view;
    const MapSettings& settings = s.context.effectiveSettings();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    p.save();
    p.translate(v.ox, v.oy);
    if (!s.picture.isNull())
        paintPicture(p, s.picture, doc->width, doc->height, v.scale);
    const PictureLookup pictures = [owner, &onPictureLoaded](const QString& ref) {
        return cachedAssetImage(ref, owner, onPictureLoaded);
    };
    drawLayers(p, doc->overlays, v.scale, pictures, m_layers);
    const QRectF visible = p.device() ? p.transform().inverted().mapRect(QRectF(0, 0, p.device()->width(),
                                                                                 p.device()->height()))
                                      : QRectF();
    const QRectF imageArea(visible.x() / v.scale, visible.y() / v.scale, visible.width() / v.scale,
                           visible.height() / v.scale);
    drawSlots(p, slotsReaching(doc->slots, settings, doc->width, imageArea), settings, doc->width, v.scale, m_slots);
    drawShapes(p, doc->shapes, doc->width, v.scale, m_shapes);
    QImage logo;
    if (settings.showHeader && settings.logoImage && !settings.logoImage->isEmpty())
        logo = pictures(*settings.logoImage);
    drawBanner(p, settings, doc->width, v.scale, logo, m_banner);
    p.restore();

    const Selection sel = s.selection();
    if (const Shape* shape = findById(doc->shapes, sel.shapeId))
        paintBoxFrame(p, v, boxOf(*shape), QColor(0xa7, 0x8b, 0xfa));

    std::optional<Box> dragBox;
    if (const auto* d = s.dragAs<drag::RegionSelect>())
        dragBox = boxFromCorners(d->start, d->current);
    else if (const auto* d = s.dragAs<drag::ArrayBase>())
        dragBox = boxFromCorners(d->start, d->current);
    if (dragBox) {
        p.setPen(markPen(QColor(0xe1, 0x1d, 0x2a), 1.5, std::pair{6.0, 4.0}));
        p.setBrush(QColor(225, 29, 42, qRound(0.12 * 255)));
        p.drawRect(screenRect(v, *dragBox));
    }

    if (s.arrayBase) {
        const QList<Polygon> cells = arrayLayout(*s.arrayBase, s.arrayParams);
        p.setPen(markPen(QColor(0xe1, 0x1d, 0x2a), 1.5));
        for (qsizetype i = 0; i < cells.size(); ++i) {
            p.setBrush(QColor(225, 29, 42, qRound((i == 0 ? 0.28 : 0.14) * 255)));
            p.drawPolygon(screenPolygon(v, cells[i]));
        }
    }

    if (const auto* d = s.dragAs<drag::ShapeCreate>()) {
        p.setPen(markPen(QColor(0xff, 0xd2, 0x3f), 2, std::pair{5.0, 4.0}));
        p.setBrush(Qt::NoBrush);
        const QRectF r = screenRect(v, boxFromCorners(d->start, d->current));
        if (d->shapeKind == tools::line || d->shapeKind == tools::arrow)
            p.drawLine(v.toScreen(d->start), v.toScreen(d->current));
        else if (d->shapeKind == tools::ellipse)
            p.drawEllipse(r);
        else
            p.drawRect(r);
    }

    if (const Layer* layer = findById(doc->overlays, sel.layerId))
        paintBoxFrame(p, v, boxOf(*layer), QColor(0x38, 0xbd, 0xf8));

    if (const Slot* slot = findById(doc->slots, sel.slotId))
        paintSelectedSlot(p, s, *slot, *doc);

    if (s.context.tool() == tools::polygon && !s.pending.isEmpty())
        paintPending(p, s);
}

}  // namespace tarmelo
