#pragma once

#include "editor/box.h"
#include "editor/view_transform.h"

#include <QColor>
#include <QPen>
#include <QPolygonF>
#include <QRectF>

#include <optional>
#include <utility>

class QPainter;

namespace tarmelo {

// The editor's own marks over the map: fixed sizes in screen pixels, whatever the zoom.

inline const QColor kMarkRed(0xe1, 0x1d, 0x2a);
inline const QColor kMarkYellow(0xff, 0xd2, 0x3f);
// The frames around a selected shape and a selected picture layer.
inline const QColor kShapeSelection(0xa7, 0x8b, 0xfa);
inline const QColor kLayerSelection(0x38, 0xbd, 0xf8);

// A pen `width` screen pixels wide, dashed `dash` (on, off) in pixels when given.
QPen markPen(const QColor& color, double width, std::optional<std::pair<double, double>> dash = {});
QRectF screenRect(const ViewTransform& v, const Box& b);
QPolygonF screenPolygon(const ViewTransform& v, const Polygon& points);
void paintDisc(QPainter& p, QPointF centre, double radius, const QColor& fill, std::optional<QPen> outline);
// The box a drag spans, filled faintly and outlined dashed in the brand red.
void paintDragBox(QPainter& p, const ViewTransform& v, Point start, Point current);

}  // namespace tarmelo
