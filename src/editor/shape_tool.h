#pragma once

#include "editor/box_drag_tool.h"

namespace tarmelo {

// Draws one kind of shape ("rect", "ellipse", "line" or "arrow") by dragging its box.
class ShapeTool : public BoxDragTool {
public:
    ShapeTool(EditorSession& session, QString kind)
        : BoxDragTool(session, QStringLiteral("shape-create")), m_kind(std::move(kind)) {}
    QString hint() const override;
    void paintOverlay(QPainter& p) const override;

protected:
    void dropped(Point start, Point end) override;

private:
    QString m_kind;
};

// The shape a drag from `start` to `end` makes, or none when the drag is too short (6 image pixels
// or less: each way for boxes, along the drag for lines and arrows).
std::optional<Shape> shapeFromDrag(const QString& kind, Point start, Point end);

}  // namespace tarmelo
