#pragma once

#include "editor/pointer_tool.h"

namespace tarmelo {

// Draws one kind of shape ("rect", "ellipse", "line" or "arrow") by dragging its box.
class ShapeTool : public PointerTool {
public:
    ShapeTool(EditorSession& session, QString kind) : PointerTool(session), m_kind(std::move(kind)) {}
    void press(const PointerEvent& event) override;
    void dragMove(const PointerEvent& event) override;
    void release(const PointerEvent& event) override;
    QString hint() const override;
    void paintOverlay(QPainter& p) const override;

private:
    QString m_kind;
};

// The shape a drag from `start` to `end` makes, or none when the drag is too short (6 image pixels
// or less: each way for boxes, along the drag for lines and arrows).
std::optional<Shape> shapeFromDrag(const QString& kind, Point start, Point end);

}  // namespace tarmelo
