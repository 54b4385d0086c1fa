#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

namespace tarmelo {

// Paints a slot row (pin, label field, duplicate mark, trash) and opens a line edit only for the
// label being edited, so a long list costs one painter pass instead of a widget tree per row.
class SlotRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;

    explicit SlotRowDelegate(QObject* parent = nullptr);

    // Parts of a row, from the row's full rectangle.
    static QRect pinRect(const QRect& row);
    static QRect labelRect(const QRect& row);
    static QRect warningRect(const QRect& row);
    static QRect trashRect(const QRect& row);

    // Where the pointer is in the viewport (none: outside), for the trash button's hover colour.
    void setPointer(const QPoint& pos) { m_pointer = pos; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

Q_SIGNALS:
    // Every keystroke in a label field, with the text as typed.
    void labelEdited(const QString& slotId, const QString& text) const;

private:
    QPixmap m_pinSelected;
    QPixmap m_pin;
    QPixmap m_warning;
    QPixmap m_trash;
    QPixmap m_trashHover;
    QPoint m_pointer{-1, -1};
};

}  // namespace tarmelo
