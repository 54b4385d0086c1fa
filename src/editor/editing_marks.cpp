/*
 * Painting helpers for the editor's marks: pens sized in screen pixels, boxes and polygons mapped
 * to the screen through the view transform, outlined discs and the dashed drag box.
 */
#include "editor/editing_marks.h"

#include <QPainter>

namespace tarmelo {

QPen markPen(const QColor& color, double width, std::optional<std::pair<double, double>> dash) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);  // dashes exactly as long as they are specified
    pen.setJoinStyle(Qt::MiterJoin);
    if (dash)
        pen.setDashPattern({dash->first / width, dash->second / width});  // Qt counts dashes in pen widths
    return pen;
}

QRectF screenRect(const ViewTransform& v, const Box& b) {
    // Position is scaled then shifted by the view offset; width and height are only scaled.
    return {b.x * v.scale + v.ox, b.y * v.scale + v.oy, b.width * v.scale, b.height * v.scale};
}

QPolygonF screenPolygon(const ViewTransform& v, const Polygon& points) {
    QPolygonF out;
    out.reserve(points.size());
    for (const Point& pt : points)
        out.append(v.toScreen(pt));
    return out;
}

void paintDisc(QPainter& p, QPointF centre, double radius, const QColor& fill, std::optional<QPen> outline) {
    p.setBrush(fill);
    p.setPen(outline ? *outline : QPen(Qt::NoPen));
    p.drawEllipse(centre, radius, radius);
}

void paintDragBox(QPainter& p, const ViewTransform& v, Point start, Point current) {
    p.setPen(markPen(kMarkRed, 1.5, std::pair{6.0, 4.0}));
    // kMarkRed's components at 12% alpha, 31 of 255.
    p.setBrush(QColor(225, 29, 42, qRound(0.12 * 255)));
    p.drawRect(screenRect(v, boxFromCorners(start, current)));
}

}  // namespace tarmelo
