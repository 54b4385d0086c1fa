#include "editor/region_tool.h"

#include "editor/editing_marks.h"
#include "editor/editor_session.h"

namespace tarmelo {

void RegionTool::press(const PointerEvent& event) {
    m_session.drag = drag::RegionSelect{event.image, event.image};
    m_session.repaint();
}

void RegionTool::dragMove(const PointerEvent& event) {
    if (auto* d = m_session.dragAs<drag::RegionSelect>()) {
        d->current = event.image;
        m_session.repaint();
    }
}

QString RegionTool::hint() const {
    return QStringLiteral("按住拖出一个矩形框住多个车位，松手后 AI 自动批量识别（需加载模型）");
}

void RegionTool::paintOverlay(QPainter& p) const {
    if (const auto* d = m_session.dragAs<drag::RegionSelect>())
        paintDragBox(p, m_session.view, d->start, d->current);
}

}  // namespace tarmelo
