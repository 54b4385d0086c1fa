#pragma once

#include "ui/panels/painted_rows.h"

#include <QPixmap>

namespace tarmelo {

// Paints a slot row (pin, label field, duplicate mark, trash); the label field sends every keystroke.
class SlotRowDelegate : public FieldRowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;

    explicit SlotRowDelegate(QObject* parent = nullptr);

    // Parts of a row, from the row's full rectangle.
    static QRect pinRect(const QRect& row);
    static QRect labelRect(const QRect& row);
    static QRect warningRect(const QRect& row);
    static QRect trashRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    QRect fieldRect(const QRect& row) const override { return labelRect(row); }

private:
    QPixmap m_pinSelected;
    QPixmap m_pin;
    QPixmap m_warning;
    QPixmap m_trash;
    QPixmap m_trashHover;
};

}  // namespace tarmelo
