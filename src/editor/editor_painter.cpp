/*
 * Paints the editor surface on each repaint: a soft shadow and black fill behind the picture, the
 * map through drawMap, then the selection's frames and the tools' marks in screen pixels. The
 * shadow is one blurred tile kept in m_shadow, rebuilt only when the size it needs changes or
 * caching is off; paintBackdrop cuts it in nine and stretches its centre row and column around any
 * box. The layering is fixed: shape frame, tools' overlays, layer frame, selected slot, then the
 * tools' on-top overlays.
 */
#include "editor/editor_painter.h"

#include "editor/editing_marks.h"
#include "editor/editor_session.h"
#include "editor/pointer_tool.h"
#include "render/geometry.h"

#include <QPainter>

#include <cmath>

namespace tarmelo {

namespace {

// The backdrop's shadow: blur 24, that is a Gaussian of sigma 12 reaching about 36 pixels out.
constexpr double kShadowSigma = 12;
constexpr int kShadowReach = 36;
constexpr int kShadowCore = 2 * kShadowReach;  // the tile's inner square; larger boxes stretch its middle
// Peak opacity: at a 72 px core's centre both profiles are about 0.997, giving alpha about 127.
constexpr double kShadowAlpha = 0.5;

// The standard normal cumulative distribution, written through erfc.
double normalCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// A `w` × `h` box blurred, with `kShadowReach` of margin on every side.
QImage shadowTile(int w, int h) {
    // The box plus the reach on every side, e.g. 72 × 72 gives a 144 × 144 tile.
    QImage tile(w + 2 * kShadowReach, h + 2 * kShadowReach, QImage::Format_ARGB32_Premultiplied);
    const auto profile = [](int size, int length) {
        std::vector<double> v(length);
        for (int i = 0; i < length; ++i) {
            const double t = i + 0.5 - kShadowReach;
            // The Gaussian's mass over the box along one axis, with t measured from the box's near
            // edge. E.g. size 72, i = 36 gives t = 0.5 and about 0.52 − 0.00, half covered at the
            // edge.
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

// A dashed frame with the eight resize handles, for the selected layer or shape.
void paintBoxFrame(QPainter& p, const ViewTransform& v, const Box& box, const QColor& color) {
    p.setBrush(Qt::NoBrush);
    p.setPen(markPen(color, 1.5, std::pair{6.0, 4.0}));
    p.drawRect(screenRect(v, box));
    p.setPen(markPen(color, 1.5));
    p.setBrush(QColor(0xff, 0xff, 0xff));
    // Handles are 8 × 8 white squares centred on each handle point, the same size at any zoom.
    for (const Point& h : handlePoints(box)) {
        const QPointF c = v.toScreen(h);
        p.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8));
    }
}

void paintSelectedSlot(QPainter& p, const EditorSession& s, const Slot& slot, const ImageDocument& doc) {
    const ViewTransform& v = s.view;
    const QColor blue(0x19, 0xc3, 0xff);
    p.setBrush(Qt::NoBrush);
    p.setPen(markPen(blue, 2));
    p.drawPolygon(screenPolygon(v, slot.points));
    for (const Point& pt : slot.points)
        paintDisc(p, v.toScreen(pt), 0.7 * kVertexRadius, blue, markPen(Qt::white, 2));

    // The label's box from the effective settings and document width, outlined in dashed yellow
    // with a disc at its top-left.
    const LabelBox label = labelBox(slot, s.context.effectiveSettings(), doc.width);
    const QRectF frame = screenRect(v, label.box());
    p.setBrush(Qt::NoBrush);
    p.setPen(markPen(kMarkYellow, 1.5, std::pair{5.0, 4.0}));
    p.drawRect(frame);
    paintDisc(p, frame.topLeft(), 4, kMarkYellow, markPen(Qt::black, 1));
}

}  // namespace

void EditorPainter::paintBackdrop(QPainter& p, const QRectF& rect) {
    // The core is the backdrop size clamped to 1..72, so a 1000 × 600 backdrop reuses one 72 × 72
    // core.
    const int cw = std::clamp(qRound(rect.width()), 1, kShadowCore);
    const int ch = std::clamp(qRound(rect.height()), 1, kShadowCore);
    // With caching off the tile is rebuilt on every call.
    if (!m_caching || m_shadow.width() != cw + 2 * kShadowReach || m_shadow.height() != ch + 2 * kShadowReach)
        m_shadow = shadowTile(cw, ch);

    // Nine pieces: corners as they are, the tile's middle row and column stretched along the edges.
    const double sx[] = {0, kShadowReach + cw / 2.0, kShadowReach + cw / 2.0, double(m_shadow.width())};
    // Source cuts at the tile's centre; the middle piece is empty until swapped for one pixel
    // line. E.g. cw 72: 0, 72, 72, 144.
    const double sy[] = {0, kShadowReach + ch / 2.0, kShadowReach + ch / 2.0, double(m_shadow.height())};
    // Length the middle pieces must cover beyond the core: width 1000 gives 928; backdrops up to
    // 72 give 0.
    const double stretchX = std::max(0.0, rect.width() - cw);
    const double stretchY = std::max(0.0, rect.height() - ch);
    // The tile's margin hangs kShadowReach outside the rect.
    const double left = rect.x() - kShadowReach, top = rect.y() - kShadowReach;
    // Stretched pieces repeat one row or column, so plain sampling is exact and much cheaper.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // E.g. x 0, width 1000: −36, 36, 964, 1036.
    const double dx[] = {left, left + sx[1], left + sx[1] + stretchX, left + sx[3] + stretchX};
    const double dy[] = {top, top + sy[1], top + sy[1] + stretchY, top + sy[3] + stretchY};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1)
                continue;  // under the backdrop
            const QRectF dst(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
            // With no stretch the middle pieces are empty and skipped.
            if (dst.isEmpty())
                continue;
            // A stretched piece samples the one column or row in the middle of the tile.
            QRectF src(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
            // Floor picks a whole pixel when an odd core puts the centre mid-pixel, e.g. cw 5
            // gives 38.5, column 38.
            if (col == 1)
                src = QRectF(std::floor(sx[1]), src.y(), 1, src.height());
            if (row == 1)
                src = QRectF(src.x(), std::floor(sy[1]), src.width(), 1);
            p.drawImage(dst, m_shadow, src);
        }
    }
    // Back to the smooth sampling paint set for the map.
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The fill hides the tile's inner part, so shadow shows only in the margin.
    p.fillRect(rect, Qt::black);
}

void EditorPainter::paint(QPainter& p, const EditorSession& s, const QList<const PointerTool*>& tools,
                          const PictureLookup& pictures) {
    const ImageDocument* doc = s.doc();
    // Nothing at all is drawn without an active image.
    if (!doc)
        return;
    const ViewTransform& v = s.view;
    const MapSettings& settings = s.context.effectiveSettings();
    // The banner strip adds map height above the image; the backdrop reaches up over it.
    const int strip = bannerStrip(settings, doc->width);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    p.save();
    // Translated but not scaled: drawMap takes the scale itself.
    p.translate(v.ox, v.oy);
    // No shadow until the picture is decoded.
    if (!s.picture.isNull())
        paintBackdrop(p, QRectF(0, -strip * v.scale, doc->width * v.scale, (doc->height + strip) * v.scale));
    // Without a cache drawMap draws from scratch.
    drawMap(p, *doc, s.picture, settings, v.scale, pictures, m_caching ? &m_cache : nullptr);
    p.restore();

    const Selection sel = s.selection();
    // Shape frame goes under the tools' overlays, the layer frame and slot over them.
    if (const Shape* shape = findById(doc->shapes, sel.shapeId))
        paintBoxFrame(p, v, boxOf(*shape), QColor(0xa7, 0x8b, 0xfa));
    for (const PointerTool* tool : tools)
        tool->paintOverlay(p);
    if (const Layer* layer = findById(doc->overlays, sel.layerId))
        paintBoxFrame(p, v, boxOf(*layer), QColor(0x38, 0xbd, 0xf8));
    if (const Slot* slot = findById(doc->slots, sel.slotId))
        paintSelectedSlot(p, s, *slot, *doc);
    for (const PointerTool* tool : tools)
        tool->paintOverlayOnTop(p);
}

}  // namespace tarmelo
