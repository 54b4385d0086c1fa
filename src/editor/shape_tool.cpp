/*
 * Creates shapes from a box drag. shapeFromDrag rejects drags that are too short and otherwise
 * builds a shape with a new id and the default style. dropped appends it to the current image's
 * shapes, selects it and switches to the select tool, while paintOverlay outlines the pending
 * shape during the drag.
 */
#include "editor/shape_tool.h"

#include "editor/editing_marks.h"
#include "editor/editor_session.h"

#include <QPainter>

#include <cmath>

namespace tarmelo {

namespace {
constexpr double kMinShapeDrag = 6;
}

std::optional<Shape> shapeFromDrag(const QString& kind, Point start, Point end) {
    const Box box = boxFromCorners(start, end);
    const bool isLine = kind == tools::line || kind == tools::arrow;
    // Lines and arrows count by length, boxes by both sides. Example: a 5×5 drag has a length of
    // about 7.07, so it is kept as a line but dropped as a rect.
    const bool counts = isLine ? std::hypot(box.width, box.height) > kMinShapeDrag
                               : box.width > kMinShapeDrag && box.height > kMinShapeDrag;
    if (!counts)
        return std::nullopt;
    Shape shape;
    shape.id = newId();
    shape.kind = kind;
    setBox(shape, box);
    // Same-sign x and y changes (down-right or up-left) give tlbr, opposite signs give trbl; a
    // purely horizontal or vertical drag has product zero and gets tlbr.
    shape.diag = (end.x - start.x) * (end.y - start.y) >= 0 ? QStringLiteral("tlbr") : QStringLiteral("trbl");
    shape.strokeColor = defaultShapeStyle.strokeColor;
    shape.strokeWidth = defaultShapeStyle.strokeWidth;
    shape.fillColor = defaultShapeStyle.fillColor;
    shape.fillOpacity = defaultShapeStyle.fillOpacity;
    return shape;
}

void ShapeTool::dropped(Point start, Point end) {
    const QString imageId = m_session.imageId();
    std::optional<Shape> shape = shapeFromDrag(m_kind, start, end);
    // Without a current image nothing is added and the tool stays as it is.
    if (!shape || imageId.isEmpty())
        return;
    EditorContext& ctx = m_session.context;
    const QString id = shape->id;
    ctx.changeShapes(imageId, [shape = *shape](QList<Shape> shapes) {
        shapes.append(shape);
        return shapes;
    });
    ctx.selectShape(id);
    ctx.setTool(tools::select);
}

QString ShapeTool::hint() const {
    return QStringLiteral("在图上按住拖拽即可画出图形，松手后自动切到选择工具调整大小/样式");
}

void ShapeTool::paintOverlay(QPainter& p) const {
    const auto& d = drag();
    if (!d)
        return;
    // Outline only, in new shapes' stroke colour; a line or arrow shows its segment, without a head.
    const ViewTransform& v = m_session.view;
    p.setPen(markPen(kMarkYellow, 2, std::pair{5.0, 4.0}));
    p.setBrush(Qt::NoBrush);
    const QRectF r = screenRect(v, boxFromCorners(d->start, d->current));
    if (m_kind == tools::line || m_kind == tools::arrow)
        p.drawLine(v.toScreen(d->start), v.toScreen(d->current));
    else if (m_kind == tools::ellipse)
        p.drawEllipse(r);
    else
        p.drawRect(r);
}

}  // namespace tarmelo
