/*
 * Runs the array tool: a box drag sets the base cell, the floating panel adjusts the parameters,
 * and the overlay previews the whole grid until generating adds every cell as a slot to the
 * current image. The tool keeps its own ArrayParams copy, updated from paramsChanged, plus the
 * optional base. setBase alone decides whether the panel shows, so clearing the base, on cancel or
 * after generating, hides it.
 */
#include "editor/array_tool.h"

#include "editor/array_dialog.h"
#include "editor/batch_labels.h"
#include "editor/editing_marks.h"
#include "editor/editor_session.h"

#include <QPainter>

namespace tarmelo {

ArrayTool::ArrayTool(EditorSession& session, QWidget* canvas)
    : BoxDragTool(session, QStringLiteral("array-base")), m_dialog(new ArrayDialog(canvas)) {
    m_dialog->hide();
    QObject::connect(m_dialog, &ArrayDialog::paramsChanged, m_dialog, [this](const ArrayParams& params) {
        m_params = params;
        m_session.repaint();
    });
    QObject::connect(m_dialog, &ArrayDialog::generateRequested, m_dialog, [this] { generate(); });
    QObject::connect(m_dialog, &ArrayDialog::cancelRequested, m_dialog, [this] { setBase(std::nullopt); });
}

// The panel goes with the tool it reports to, before the canvas deletes its other children.
ArrayTool::~ArrayTool() { delete m_dialog; }

// Both sides must reach kMinArrayBase (6 image pixels): a 40 × 4 drag is refused.
void ArrayTool::dropped(Point start, Point end) {
    const Box box = boxFromCorners(start, end);
    if (box.width < kMinArrayBase || box.height < kMinArrayBase) {
        // An earlier base stays as it was.
        m_session.context.showTimedMessage(QStringLiteral("请拖出一个车位大小的矩形作为阵列基准"), kHintMessageMs);
        return;
    }
    setBase(box);
}

void ArrayTool::setBase(std::optional<Box> base) {
    m_base = base;
    // The panel takes the tool's parameters only as it appears, so values carry over from an
    // earlier base and an open panel is not overwritten while the user edits it.
    if (m_base && m_dialog->isHidden())
        m_dialog->setParams(m_params);
    m_dialog->setVisible(m_base.has_value());
    m_session.repaint();
}

void ArrayTool::generate() {
    const QString imageId = m_session.imageId();
    if (!m_base || imageId.isEmpty())
        return;
    EditorContext& ctx = m_session.context;
    const QList<Polygon> cells = arrayLayout(*m_base, m_params);
    // labels[i] is paired with cells[i] below, so the loop needs batchLabels to return
    // cells.size() labels.
    const QStringList labels = batchLabels(ctx.makeLabel(), cells.size());
    QList<Slot> added;
    added.reserve(cells.size());
    for (qsizetype i = 0; i < cells.size(); ++i)
        added.append(Slot{newId(), labels[i], cells[i], std::nullopt});
    // Every new cell joins in one changeSlots call, appended after the image's existing slots.
    ctx.changeSlots(imageId, [added](QList<Slot> slots) {
        slots.append(added);
        return slots;
    });
    // Clearing the base hides the panel before the tool switches to select.
    setBase(std::nullopt);
    ctx.setTool(tools::select);
    ctx.showTimedMessage(QStringLiteral("已生成 %1 个车位").arg(added.size()), kResultMessageMs);
}

QWidget* ArrayTool::panel() const { return m_dialog; }

QString ArrayTool::hint() const {
    if (m_base)
        return {};
    return QStringLiteral("先按住拖出「一个车位」的矩形作为基准，松手后设置行列数批量生成");
}

void ArrayTool::paintOverlay(QPainter& p) const {
    BoxDragTool::paintOverlay(p);
    if (!m_base)
        return;
    // The base (the top-left cell) stands out from the cells it will be repeated into.
    const ViewTransform& v = m_session.view;
    const QList<Polygon> cells = arrayLayout(*m_base, m_params);
    p.setPen(markPen(kMarkRed, 1.5));
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // The base cell gets alpha qRound(0.28 × 255) = 71 and every other cell qRound(0.14 × 255)
        // = 36.
        p.setBrush(QColor(225, 29, 42, qRound((i == 0 ? 0.28 : 0.14) * 255)));
        p.drawPolygon(screenPolygon(v, cells[i]));
    }
}

}  // namespace tarmelo
