#include "editor/box_drag_tool.h"

#include "editor/editing_marks.h"
#include "editor/editor_session.h"

namespace tarmelo {

void BoxDragTool::press(const PointerEvent& event) {
    m_drag = Drag{event.image, event.image};
    m_session.repaint();
}

void BoxDragTool::dragMove(const PointerEvent& event) {
    if (m_drag) {
        m_drag->current = event.image;
        m_session.repaint();
    }
}

void BoxDragTool::release(const PointerEvent& event) {
    // Ended before it is handled: what the drop does may start anything anew.
    if (const std::optional<Drag> d = std::exchange(m_drag, std::nullopt))
        dropped(d->start, event.image);
}

void BoxDragTool::paintOverlay(QPainter& p) const {
    if (m_drag)
        paintDragBox(p, m_session.view, m_drag->start, m_drag->current);
}

}  // namespace tarmelo
