/*
 * Paints each slot row entirely by hand and supplies a line edit only over the label field being
 * edited. The four static rectangle helpers derive every part from the row's rectangle, and the
 * view uses the same helpers to hit-test clicks, so painting and clicking stay in step. Icon
 * pixmaps are rendered once per delegate. The trash button's hover colour comes from the pointer
 * position the view passes in.
 */
#include "workspace/panels/slot_row_delegate.h"

#include "workspace/icons.h"
#include "workspace/panels/slot_list_model.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolTip>

namespace tarmelo {

namespace {

const QColor kBrand(0xe1, 0x1d, 0x2a);
const QColor kFieldText(0xf1, 0xf5, 0xf9);
const QColor kRose(0xfb, 0x71, 0x85);
const QColor kAmber(0xfb, 0xbf, 0x24);

QColor white(qreal alpha) { return QColor::fromRgbF(1, 1, 1, alpha); }

// Trims the row by 2 pixels above, 3 below and 1 at the right, leaving gaps between neighbouring
// frames.
QRect rowFrame(const QRect& row) { return row.adjusted(0, 2, -1, -3); }

}  // namespace

SlotRowDelegate::SlotRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    // Made once: rendering an SVG per painted row would dominate scrolling.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    m_pinSelected = outlinePixmap(QStringLiteral("map-pin"), QColor(0xff, 0x4d, 0x5b), 16, dpr);
    m_pin = outlinePixmap(QStringLiteral("map-pin"), QColor(0x64, 0x74, 0x8b), 16, dpr);
    m_warning = outlinePixmap(QStringLiteral("alert-triangle"), kAmber, 14, dpr);
    m_trash = outlinePixmap(QStringLiteral("trash"), QColor(0x94, 0xa3, 0xb8), 14, dpr);
    m_trashHover = outlinePixmap(QStringLiteral("trash"), kRose, 14, dpr);
}

QRect SlotRowDelegate::pinRect(const QRect& row) {
    const QRect f = rowFrame(row);
    return {f.left() + 10, f.center().y() - 7, 16, 16};
}

QRect SlotRowDelegate::trashRect(const QRect& row) {
    const QRect f = rowFrame(row);
    return {f.right() - 6 - 26, f.center().y() - 12, 26, 26};
}

QRect SlotRowDelegate::warningRect(const QRect& row) {
    const QRect t = trashRect(row);
    return {t.left() - 4 - 18, t.center().y() - 9, 18, 18};
}

QRect SlotRowDelegate::labelRect(const QRect& row) {
    const QRect f = rowFrame(row);
    const int left = pinRect(row).right() + 8;
    // Example for a row at (0, 0) of 300 × 44: the frame spans y 2 to 40 with its centre at 21,
    // the pin sits at (10, 14), the trash at (266, 9) and the warning at (244, 12). The label gets
    // x 33, y 7, 207 × 29, which ends 4 pixels before the warning.
    return {left, f.top() + 5, warningRect(row).left() - 4 - left, f.height() - 10};
}

void SlotRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Selection and the duplicate flag come from model roles, since the view has selection
    // switched off.
    const bool selected = index.data(SlotListModel::SelectedRole).toBool();
    const bool duplicate = index.data(SlotListModel::DuplicateRole).toBool();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const QRect row = option.rect;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Half-pixel insets put the one-pixel pen on pixel centres, so the antialiased border stays
    // sharp.
    const QRectF frame = QRectF(rowFrame(row)).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = white(0.05);
    QColor fill = hovered ? white(0.05) : white(0.02);
    if (selected) {
        border = kBrand;
        border.setAlphaF(0.6);
        fill = kBrand;
        fill.setAlphaF(0.1);
    }
    painter->setPen(QPen(border, 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(frame, 12, 12);

    painter->drawPixmap(pinRect(row).topLeft(), selected ? m_pinSelected : m_pin);

    // The label as an inline field; the real editor takes this place while it is open.
    const QRect field = labelRect(row);
    painter->setPen(QPen(white(0.06), 1));
    painter->setBrush(QColor::fromRgbF(0x0b / 255.0, 0x0f / 255.0, 0x17 / 255.0, 0.35));
    painter->drawRoundedRect(QRectF(field).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->setPen(kFieldText);
    painter->setFont(option.font);
    const QRect text = field.adjusted(9, 0, -6, 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));

    if (duplicate) {
        const QRect w = warningRect(row);
        // Offset by 2, the 14-pixel icon sits centred in the 18-pixel warning square, just as the
        // trash icon does at 6 in its 26-pixel square.
        painter->drawPixmap(w.topLeft() + QPoint(2, 2), m_warning);
    }
    const QRect trash = trashRect(row);
    // The pointer decides this rather than option.state, so only the button under the pointer
    // lights up, not the whole hovered row.
    const bool overTrash = trash.contains(m_pointer);
    if (overTrash) {
        QColor rose = kRose;
        rose.setAlphaF(0.12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(rose);
        painter->drawRoundedRect(QRectF(trash), 8, 8);
    }
    painter->drawPixmap(trash.topLeft() + QPoint(6, 6), overTrash ? m_trashHover : m_trash);
    painter->restore();
}

QSize SlotRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height must equal kRowHeight, because SlotListView::fitToRows sizes the view by
    // multiplying it.
    return {option.rect.width() > 0 ? option.rect.width() : 200, kRowHeight};
}

QWidget* SlotRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("slotLabelField"));
    const QString id = index.data(SlotListModel::IdRole).toString();
    // textEdited fires for typing only, not for setText, so the text echoed back through
    // setEditorData is not emitted again. The slot id is captured when the editor is made.
    connect(field, &QLineEdit::textEdited, this, [this, id](const QString& text) { Q_EMIT labelEdited(id, text); });
    return field;
}

void SlotRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The model echoes every keystroke back; setting the same text again would move the cursor.
    auto* field = static_cast<QLineEdit*>(editor);
    const QString label = index.data(Qt::EditRole).toString();
    if (field->text() != label)
        field->setText(label);
}

void SlotRowDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // Nothing to commit: every keystroke already went to the controller.
}

void SlotRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const {
    // The editor covers exactly the painted field and hides it while open.
    editor->setGeometry(labelRect(option.rect));
}

bool SlotRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    // The tooltip belongs to the duplicate mark only, not to the whole row.
    if (event->type() == QEvent::ToolTip && index.data(SlotListModel::DuplicateRole).toBool()
        && warningRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), index.data(Qt::ToolTipRole).toString(), view);
        return true;
    }
    // Every other help event hides any shown tooltip and still returns true, so the base delegate
    // never shows the row's tooltip text anywhere else.
    QToolTip::hideText();
    event->ignore();
    return true;
}

}  // namespace tarmelo
