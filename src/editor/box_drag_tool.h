#pragma once

#include "editor/pointer_tool.h"

#include <optional>

namespace tarmelo {

// A tool that drags out a box from the press to the release, drawn dashed while it is dragged.
class BoxDragTool : public PointerTool {
public:
    // `kind` names the drag for diagnostics.
    BoxDragTool(EditorSession& session, QString kind) : PointerTool(session), m_kind(std::move(kind)) {}
    void press(const PointerEvent& event) override;
    void dragMove(const PointerEvent& event) override;
    void release(const PointerEvent& event) override;
    QString dragKind() const override { return m_drag ? m_kind : QString(); }
    void paintOverlay(QPainter& p) const override;

protected:
    struct Drag {
        Point start;
        Point current;
    };
    const std::optional<Drag>& drag() const { return m_drag; }
    // The drag from `start` has been released at `end`.
    virtual void dropped(Point start, Point end) = 0;

private:
    QString m_kind;
    std::optional<Drag> m_drag;
};

}  // namespace tarmelo
