/*
 * Builds the slot list column: a heading with a count badge, a hint for an image without slots, a
 * renumber button, and the slot list view over a SlotListModel. Renames, selections and deletions
 * from the view go straight to controller slots. The panel itself only relabels in reading order
 * and, after each model reset, updates which widgets show.
 */
#include "ui/panels/slot_list_panel.h"

#include "ui/panels/panel_heading.h"
#include "ui/panels/slot_list_model.h"
#include "ui/panels/slot_list_view.h"
#include "ui/panels/slot_numbering.h"
#include "ui/panels/slot_row_delegate.h"
#include "workspace/workspace_controller.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarmelo {

SlotListPanel::SlotListPanel(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("slotListPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // panelHeading is given m_badge, and refresh writes the slot count into it.
    column->addLayout(panelHeading(QStringLiteral("车位列表"), m_badge));

    m_hint = new QLabel(QStringLiteral("使用工具栏的「自动识别」「魔棒」或「多边形」勾勒车位"));
    m_hint->setObjectName(QStringLiteral("hintBox"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setMinimumHeight(64);
    m_hint->setContentsMargins(12, 12, 12, 12);
    column->addWidget(m_hint);

    // Labels come from the slot count, so deletions followed by additions repeat numbers.
    m_renumber = new QPushButton(QStringLiteral("重新编号"));
    m_renumber->setObjectName(QStringLiteral("ghostButton"));
    connect(m_renumber, &QPushButton::clicked, this, &SlotListPanel::renumber);
    column->addWidget(m_renumber);

    m_model = new SlotListModel(m_controller, this);
    m_view = new SlotListView;
    m_view->setModel(m_model);
    column->addWidget(m_view);

    // Each fieldEdited from the row delegate is passed to renameSlot, so a label is renamed while
    // it is typed.
    connect(m_view->rowDelegate(), &SlotRowDelegate::fieldEdited, &m_controller, &WorkspaceController::renameSlot);
    connect(m_view, &SlotListView::selectRequested, &m_controller, &WorkspaceController::selectSlotOnly);
    connect(m_view, &SlotListView::removeRequested, &m_controller, &WorkspaceController::removeSlot);
    // Only a reset changes the row count; label edits arrive as dataChanged and leave the badge,
    // hint and height untouched.
    connect(m_model, &QAbstractItemModel::modelReset, this, &SlotListPanel::refresh);
    refresh();
}

void SlotListPanel::renumber() {
    const ImageDocument* doc = m_controller.activeImage();
    // With no active image or no slots there is nothing to relabel, and no change is sent to the
    // controller.
    if (!doc || doc->slots.isEmpty())
        return;
    const QString prefix = m_controller.effectiveSettings().slotPrefix;
    // The image width scales the row tolerance used by renumberInReadingOrder.
    const int width = doc->width;
    m_controller.changeSlots(doc->id,
                             [&](const QList<Slot>& slots) { return renumberInReadingOrder(slots, prefix, width); });
}

void SlotListPanel::refresh() {
    // A count of zero shows only the hint; any slots hide it and show the button and the list,
    // whose height fitToRows sets from the rows.
    const int count = m_model->rowCount();
    m_badge->setText(QString::number(count));
    m_hint->setVisible(count == 0);
    m_renumber->setVisible(count > 0);
    m_view->setVisible(count > 0);
    m_view->fitToRows();
}

}  // namespace tarmelo
