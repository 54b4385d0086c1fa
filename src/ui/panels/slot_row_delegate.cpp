/*
 * Paints each slot row from the model's roles and gives the hit rectangles that the view tests
 * presses against. All parts are laid out from rowFrame: the pin at the left, the trash box at the
 * right and the warning just left of the trash. The label field fills the space between pin and
 * warning. Icons are pixmaps rendered once in the constructor; paint picks among them by
 * selection, duplicate and pointer state, and helpEvent limits the tooltip to the warning mark.
 */
#include "ui/panels/slot_row_delegate.h"

#include "ui/icons.h"
#include "ui/panels/slot_list_model.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace tarmelo {

namespace {

const QColor kFieldText(0xf1, 0xf5, 0xf9);
const QColor kRose(0xfb, 0x71, 0x85);
const QColor kAmber(0xfb, 0xbf, 0x24);

QColor white(qreal alpha) { return QColor::fromRgbF(1, 1, 1, alpha); }

// Leaves 2 pixels above, 3 below and 1 at the right of each row, so neighbouring frames do not
// touch.
QRect rowFrame(const QRect& row) { return row.adjusted(0, 2, -1, -3); }

}  // namespace

SlotRowDelegate::SlotRowDelegate(QObject* parent)
    : FieldRowDelegate(SlotListModel::IdRole, QStringLiteral("slotLabelField"), parent) {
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

// For a row at (0,0) sized 300×44, the frame spans y 2 to 40. The pin ends at x 25, the trash
// starts at x 266 and the warning at 244. The label is then 33 to 240 wide and 7 to 35 high, which
// is 207×29.
QRect SlotRowDelegate::labelRect(const QRect& row) {
    const QRect f = rowFrame(row);
    const int left = pinRect(row).right() + 8;
    return {left, f.top() + 5, warningRect(row).left() - 4 - left, f.height() - 10};
}

void SlotRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = index.data(SlotListModel::SelectedRole).toBool();
    const bool duplicate = index.data(SlotListModel::DuplicateRole).toBool();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const QRect row = option.rect;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // paintEntryFrame draws the row's background and border from the selected and hovered states.
    paintEntryFrame(painter, rowFrame(row), selected, hovered, 0.05, 0.02, 0.05);

    painter->drawPixmap(pinRect(row).topLeft(), selected ? m_pinSelected : m_pin);

    // The label as an inline field; the real editor takes this place while it is open.
    const QRect field = labelRect(row);
    painter->setPen(QPen(white(0.06), 1));
    painter->setBrush(QColor::fromRgbF(0x0b / 255.0, 0x0f / 255.0, 0x17 / 255.0, 0.35));
    // The half-pixel inset puts the 1-pixel antialiased pen on whole pixels, so the field's edge
    // stays sharp.
    painter->drawRoundedRect(QRectF(field).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->setPen(kFieldText);
    painter->setFont(option.font);
    const QRect text = field.adjusted(9, 0, -6, 0);
    // A label longer than the text area is cut at the right with an ellipsis.
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));

    if (duplicate) {
        const QRect w = warningRect(row);
        // The offset of 2 centres the 14-pixel icon in the 18-pixel warning box, since (18 − 14) /
        // 2 = 2.
        painter->drawPixmap(w.topLeft() + QPoint(2, 2), m_warning);
    }
    const QRect trash = trashRect(row);
    // m_pointer, a base-class member, is tested against the trash box; when it is inside, a faint
    // rose box is drawn under it and the rose icon replaces the grey one.
    const bool overTrash = trash.contains(m_pointer);
    if (overTrash) {
        QColor rose = kRose;
        rose.setAlphaF(0.12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(rose);
        painter->drawRoundedRect(QRectF(trash), 8, 8);
    }
    // The offset of 6 centres the 14-pixel icon in the 26-pixel trash box.
    painter->drawPixmap(trash.topLeft() + QPoint(6, 6), overTrash ? m_trashHover : m_trash);
    painter->restore();
}

QSize SlotRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Until the view gives a width, 200 is used; the height is always kRowHeight, the same value
    // fitToRows multiplies by the row count.
    return {option.rect.width() > 0 ? option.rect.width() : 200, kRowHeight};
}

bool SlotRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    // The tooltip belongs to the duplicate mark only, not to the whole row.
    if (event->type() == QEvent::ToolTip && index.data(SlotListModel::DuplicateRole).toBool()
        && warningRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), index.data(Qt::ToolTipRole).toString(), view);
        return true;
    }
    // Any other help event hides a showing tooltip, and returning true keeps the base delegate
    // from showing the row's tooltip text.
    QToolTip::hideText();
    event->ignore();
    return true;
}

}  // namespace tarmelo
