/*
 * Gathers pending points in image pixels and turns three or more into a new slot, added through
 * the context's slot change and then selected. A press near the first point, a double-click or
 * Enter closes; the pending outline is drawn over the selection marks while this is the current
 * tool.
 */
#include "editor/polygon_tool.h"

#include "editor/editing_marks.h"
#include "editor/editor_session.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarmelo {

void PolygonTool::press(const PointerEvent& event) {
    if (event.button == Qt::RightButton)
        return;  // the context-menu request that follows takes a point back
    if (m_pending.size() >= 3) {
        const Point first = m_pending.first();
        // Closing is judged in screen pixels. Example: scale 0.5, a press 15 image pixels from the
        // first point is 7.5 on screen, under 9, so it closes instead of adding a point.
        const double distance = std::hypot(first.x - event.image.x, first.y - event.image.y) * m_session.view.scale;
        if (distance < kVertexRadius) {
            finish();
            return;
        }
    }
    m_pending.append(event.image);
    m_session.repaint();
}

void PolygonTool::hover(const PointerEvent&) {
    if (!m_pending.isEmpty())
        m_session.repaint();  // the rubber band follows the pointer
}

void PolygonTool::doubleClick(const PointerEvent& event) {
    // A right double-click neither closes nor adds a point, like a right press.
    if (event.button == Qt::RightButton)
        return;
    finish();
}

void PolygonTool::finish() {
    // Pending points are emptied before the checks, so fewer than three points or no open image
    // simply discards them.
    Polygon points = std::exchange(m_pending, {});
    const QString imageId = m_session.imageId();
    if (points.size() >= 3 && !imageId.isEmpty()) {
        EditorContext& ctx = m_session.context;
        Slot slot{newId(), ctx.makeLabel(), std::move(points), std::nullopt};
        const QString id = slot.id;
        ctx.changeSlots(imageId, [slot = std::move(slot)](QList<Slot> slots) {
            slots.append(slot);
            return slots;
        });
        // Selected after the list change, under the id kept before the slot was moved into the
        // lambda.
        ctx.selectSlot(id);
    }
    m_session.repaint();
}

void PolygonTool::contextClick() {
    if (m_pending.isEmpty())
        return;
    m_pending.removeLast();
    m_session.repaint();
}

bool PolygonTool::key(int key) {
    switch (key) {
    // Escape is always taken, even with no points pending, so it does not reach other handlers.
    case Qt::Key_Escape:
        if (!m_pending.isEmpty()) {
            m_pending.clear();
            m_session.repaint();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finish();
        return true;
    default:
        return false;
    }
}

QString PolygonTool::hint() const { return QStringLiteral("点击落点 · 双击/回车闭合 · 右键撤销点"); }

void PolygonTool::paintOverlayOnTop(QPainter& p) const {
    // Only while polygon is the context's current tool, although this overlay is asked to paint
    // under every tool.
    if (m_session.context.tool() != tools::polygon || m_pending.isEmpty())
        return;
    // The outline so far, on to the pointer; from two points on, filled as if closed.
    const ViewTransform& v = m_session.view;
    QPainterPath path;
    path.moveTo(v.toScreen(m_pending.first()));
    for (qsizetype i = 1; i < m_pending.size(); ++i)
        path.lineTo(v.toScreen(m_pending[i]));
    if (m_session.hover)
        path.lineTo(v.toScreen(*m_session.hover));
    p.strokePath(path, markPen(kMarkYellow, 2));
    if (m_pending.size() >= 2) {
        path.closeSubpath();
        // About 15% opacity: alpha qRound(38.25) = 38.
        p.fillPath(path, QColor(255, 210, 63, qRound(0.15 * 255)));
    }
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        paintDisc(p, v.toScreen(m_pending[i]), 5, i == 0 ? QColor(Qt::white) : kMarkYellow, std::nullopt);
}

}  // namespace tarmelo
