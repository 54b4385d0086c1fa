#pragma once

#include <QListView>
#include <QStyledItemDelegate>

namespace tarmelo {

// Paints whole rows and opens a line edit only for the one text being typed, so a long list costs
// one painter pass instead of a widget tree per row. Every keystroke leaves at once as
// `fieldEdited`; there is nothing to commit when the field closes.
class FieldRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `idRole`: the model role that holds a row's id; `fieldName`: the line edit's object name.
    FieldRowDelegate(int idRole, const QString& fieldName, QObject* parent = nullptr);

    // Where the pointer is in the viewport (none: outside), for the buttons' hover looks.
    void setPointer(const QPoint& pos) { m_pointer = pos; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

Q_SIGNALS:
    // Every keystroke in a row's field, with the text as typed.
    void fieldEdited(const QString& id, const QString& text) const;

protected:
    // The list entry's rounded frame: white at `border` around white at `fill` (`hoverFill` under
    // the pointer), or the brand tint when selected.
    static void paintEntryFrame(QPainter* painter, const QRect& frame, bool selected, bool hovered, qreal border,
                                qreal fill, qreal hoverFill);
    // Where the field lies in a row, from the row's full rectangle.
    virtual QRect fieldRect(const QRect& row) const = 0;

    QPoint m_pointer{-1, -1};

private:
    int m_idRole;
    QString m_fieldName;
};

// A list of painted rows as tall as its rows (the column around it does the scrolling), with no
// selection or focus of its own. It tells its delegate where the pointer is; what a press does is
// the subclass's, and a double click is one more press.
class PaintedRowsView : public QListView {
    Q_OBJECT
public:
    PaintedRowsView(FieldRowDelegate* delegate, QWidget* parent = nullptr);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    FieldRowDelegate* m_rows;
};

}  // namespace tarmelo
