#include "editor/pan_tool.h"

#include "editor/editor_session.h"

namespace tarmelo {

void PanTool::press(const PointerEvent& event) { m_session.drag = drag::Pan{event.screen}; }

void PanTool::dragMove(const PointerEvent& event) {
    if (auto* d = m_session.dragAs<drag::Pan>()) {
        m_session.view = panBy(m_session.view, event.screen - d->last);
        d->last = event.screen;
        m_session.repaint();
    }
}

QString PanTool::hint() const { return QStringLiteral("拖拽平移 · 滚轮缩放"); }

}  // namespace tarmelo
