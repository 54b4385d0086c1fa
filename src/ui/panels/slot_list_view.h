#pragma once

#include "ui/panels/painted_rows.h"

namespace tarmelo {

class SlotRowDelegate;

// The slot rows. It is as tall as its rows: the column around it does the scrolling. A press on
// the label opens its field, on the trash removes the slot, anywhere else selects the slot.
class SlotListView : public PaintedRowsView {
    Q_OBJECT
public:
    explicit SlotListView(QWidget* parent = nullptr);

    SlotRowDelegate* rowDelegate() const { return m_delegate; }
    // Fits the height to the rows.
    void fitToRows();

Q_SIGNALS:
    void selectRequested(const QString& slotId);
    void removeRequested(const QString& slotId);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    SlotRowDelegate* m_delegate = nullptr;
};

}  // namespace tarmelo
