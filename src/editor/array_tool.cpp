#include "editor/array_tool.h"

#include "editor/batch_labels.h"
#include "editor/editing_marks.h"
#include "editor/editor_session.h"

#include <QPainter>

namespace tarmelo {

void ArrayTool::press(const PointerEvent& event) {
    m_session.drag = drag::ArrayBase{event.image, event.image};
    m_session.repaint();
}

void ArrayTool::dragMove(const PointerEvent& event) {
    if (auto* d = m_session.dragAs<drag::ArrayBase>()) {
        d->current = event.image;
        m_session.repaint();
    }
}

void ArrayTool::release(const PointerEvent& event) {
    auto* d = m_session.dragAs<drag::ArrayBase>();
    if (!d)
        return;
    d->current = event.image;
    const Box box = boxFromCorners(d->start, d->current);
    if (box.width < kMinArrayBase || box.height < kMinArrayBase) {
        // An earlier base stays as it was.
        m_session.context.showTimedMessage(QStringLiteral("请拖出一个车位大小的矩形作为阵列基准"), kHintMessageMs);
        return;
    }
    m_session.arrayBase = box;
}

void ArrayTool::generate() {
    const QString imageId = m_session.imageId();
    if (!m_session.arrayBase || imageId.isEmpty())
        return;
    EditorContext& ctx = m_session.context;
    const QList<Polygon> cells = arrayLayout(*m_session.arrayBase, m_session.arrayParams);
    const QStringList labels = batchLabels(ctx.makeLabel(), cells.size());
    QList<Slot> added;
    added.reserve(cells.size());
    for (qsizetype i = 0; i < cells.size(); ++i)
        added.append(Slot{newId(), labels[i], cells[i], std::nullopt});
    ctx.changeSlots(imageId, [added](QList<Slot> slots) {
        slots.append(added);
        return slots;
    });
    m_session.arrayBase.reset();
    ctx.setTool(tools::select);
    ctx.showTimedMessage(QStringLiteral("已生成 %1 个车位").arg(added.size()), kResultMessageMs);
    m_session.repaint();
}

void ArrayTool::cancel() {
    m_session.arrayBase.reset();
    m_session.repaint();
}

QString ArrayTool::hint() const {
    if (m_session.arrayBase)
        return {};
    return QStringLiteral("先按住拖出「一个车位」的矩形作为基准，松手后设置行列数批量生成");
}

void ArrayTool::paintOverlay(QPainter& p) const {
    const ViewTransform& v = m_session.view;
    if (const auto* d = m_session.dragAs<drag::ArrayBase>())
        paintDragBox(p, v, d->start, d->current);
    if (!m_session.arrayBase)
        return;
    // The base (the top-left cell) stands out from the cells it will be repeated into.
    const QList<Polygon> cells = arrayLayout(*m_session.arrayBase, m_session.arrayParams);
    p.setPen(markPen(kMarkRed, 1.5));
    for (qsizetype i = 0; i < cells.size(); ++i) {
        p.setBrush(QColor(225, 29, 42, qRound((i == 0 ? 0.28 : 0.14) * 255)));
        p.drawPolygon(screenPolygon(v, cells[i]));
    }
}

}  // namespace tarmelo
