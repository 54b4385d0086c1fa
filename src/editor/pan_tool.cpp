/*
 * Pans the view by each move's screen-pixel step from the previous one, only between press and
 * release.
 */
#include "editor/pan_tool.h"

#include "editor/editor_session.h"

namespace tarmelo {

void PanTool::dragMove(const PointerEvent& event) {
    if (m_last) {
        m_session.view = panBy(m_session.view, event.screen - *m_last);
        m_last = event.screen;
        m_session.repaint();
    }
}

QString PanTool::hint() const { return QStringLiteral("拖拽平移 · 滚轮缩放"); }

}  // namespace tarmelo
