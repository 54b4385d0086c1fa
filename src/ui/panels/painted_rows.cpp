/*
 * Supplies the painted-row list. FieldRowDelegate opens one QLineEdit for the row being edited and
 * sends each keystroke out as fieldEdited, tagged with that row's id. PaintedRowsView owns the
 * delegate and switches off the list view's own selection, editing, scrolling and focus. It also
 * tells the delegate where the pointer is, for hover painting. Subclasses supply fieldRect and
 * what a press does, and the model's echo of each edit comes back through setEditorData.
 */
#include "ui/panels/painted_rows.h"

#include "ui/palette.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace tarmelo {

FieldRowDelegate::FieldRowDelegate(int idRole, const QString& fieldName, QObject* parent)
    : QStyledItemDelegate(parent), m_idRole(idRole), m_fieldName(fieldName) {}

QWidget* FieldRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* field = new QLineEdit(parent);
    field->setObjectName(m_fieldName);
    // The row id is read once here and captured, so every keystroke from this editor is tagged
    // with the row it was opened on.
    const QString id = index.data(m_idRole).toString();
    connect(field, &QLineEdit::textEdited, this, [this, id](const QString& text) { Q_EMIT fieldEdited(id, text); });
    return field;
}

void FieldRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The model echoes every keystroke back; setting the same text again would move the cursor.
    auto* field = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    if (field->text() != text)
        field->setText(text);
}

void FieldRowDelegate::paintEntryFrame(QPainter* painter, const QRect& frame, bool selected, bool hovered, qreal border,
                                       qreal fill, qreal hoverFill) {
    const QColor white(Qt::white);
    painter->setPen(QPen(selected ? palette::withAlpha(palette::brand, 0.6) : palette::withAlpha(white, border), 1));
    painter->setBrush(selected ? palette::withAlpha(palette::brand, 0.1)
                               : palette::withAlpha(white, hovered ? hoverFill : fill));
    // Insetting by half a pixel puts the 1px pen on pixel centres, so the outline stays crisp; the
    // corners are 12px.
    painter->drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void FieldRowDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // Nothing to commit: every keystroke already went out.
}

void FieldRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
    editor->setGeometry(fieldRect(option.rect));
}

PaintedRowsView::PaintedRowsView(FieldRowDelegate* delegate, QWidget* parent) : QListView(parent), m_rows(delegate) {
    // Parenting the delegate to the view ties the delegate's lifetime to the view's.
    delegate->setParent(this);
    setItemDelegate(delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    // With no edit trigger the view never opens an editor by itself; opening one is left to
    // subclasses.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaintedRowsView::mouseMoveEvent(QMouseEvent* event) {
    m_rows->setPointer(event->position().toPoint());
    viewport()->update();
    QListView::mouseMoveEvent(event);
}

// Accepting the event without calling the base drops the list view's own release handling.
void PaintedRowsView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void PaintedRowsView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void PaintedRowsView::leaveEvent(QEvent* event) {
    // (-1, -1) is the delegate's no-pointer value, so hover looks clear once the pointer leaves.
    m_rows->setPointer({-1, -1});
    viewport()->update();
    QListView::leaveEvent(event);
}

}  // namespace tarmelo
