#include "ui/panels/slot_list_view.h"

#include "ui/panels/slot_list_model.h"
#include "ui/panels/slot_row_delegate.h"

#include <QMouseEvent>

namespace tarmelo {

SlotListView::SlotListView(QWidget* parent)
    : PaintedRowsView(new SlotRowDelegate, parent), m_delegate(static_cast<SlotRowDelegate*>(itemDelegate())) {
    setObjectName(QStringLiteral("slotList"));
    setUniformItemSizes(true);
}

void SlotListView::fitToRows() {
    const int rows = model() ? model()->rowCount() : 0;
    setFixedHeight(rows * SlotRowDelegate::kRowHeight + 2 * frameWidth());
    // Lay the rows out now rather than on the next event loop turn, so the first paint has them.
    executeDelayedItemsLayout();
}

void SlotListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton)
        return QListView::mousePressEvent(event);
    const QRect row = visualRect(index);
    const QString id = index.data(SlotListModel::IdRole).toString();
    const QPoint at = event->position().toPoint();
    if (SlotRowDelegate::trashRect(row).contains(at))
        Q_EMIT removeRequested(id);
    else if (SlotRowDelegate::labelRect(row).contains(at))
        edit(index);  // typing in the field does not select the row
    else
        Q_EMIT selectRequested(id);
    event->accept();
}

}  // namespace tarmelo
