/*
 * A list view for slot rows that leaves all painting to SlotRowDelegate and turns each click into
 * a request by where it lands in a row. A click on the trash asks for removal, one on the label
 * opens its editor, and one anywhere else asks for selection. The view's own selection is off, and
 * fitToRows fixes its height to the row count.
 */
#include "workspace/panels/slot_list_view.h"

#include "workspace/panels/slot_list_model.h"
#include "workspace/panels/slot_row_delegate.h"

#include <QMouseEvent>

namespace tarmelo {

SlotListView::SlotListView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("slotList"));
    m_delegate = new SlotRowDelegate(this);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SlotListView::fitToRows() {
    const int rows = model() ? model()->rowCount() : 0;
    // With no frame, five rows give 5 × 44 = 220 pixels. Rows added later are cut off until
    // fitToRows runs again.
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

void SlotListView::mouseMoveEvent(QMouseEvent* event) {
    m_delegate->setPointer(event->position().toPoint());
    viewport()->update();
    QListView::mouseMoveEvent(event);
}

// Accepting the release without calling the base class keeps QListView from emitting clicked for a
// press already handled.
void SlotListView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// A double click is handled as one more press, so the base view's double-click handling does not
// run.
void SlotListView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void SlotListView::leaveEvent(QEvent* event) {
    m_delegate->setPointer({-1, -1});
    viewport()->update();
    QListView::leaveEvent(event);
}

}  // namespace tarmelo
