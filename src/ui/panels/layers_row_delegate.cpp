/*
 * Lays out and paints each layer row from its rectangle alone. Static functions compute every
 * part: frame, band, eye, thumbnail, name field, up, down, trash and the detail area. The view's
 * click handling and the tooltips therefore hit exactly what paint draws. Icons are rendered once
 * in the constructor. sizeHint makes the selected row taller by the detail height the view sets.
 * FieldRowDelegate places the name editor through fieldRect, which returns nameRect.
 */
#include "ui/panels/layers_row_delegate.h"

#include "ui/icons.h"
#include "ui/panels/layers_model.h"
#include "ui/text_fit.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace tarmelo {

namespace {

const QColor kFieldText(0xf1, 0xf5, 0xf9);
const QColor kControl(0x94, 0xa3, 0xb8);
const QColor kRose(0xfb, 0x71, 0x85);

// The controls' band at the top of the frame; the detail block, when shown, lies below it.
constexpr int kBand = 44;
constexpr int kButton = 22;
constexpr int kDetailBottom = 10;  // space under the detail block, inside the frame

QColor white(qreal alpha) { return QColor::fromRgbF(1, 1, 1, alpha); }

// Controls centre on this 44-pixel band at the frame's top, so they keep their place when the
// selected row grows below.
QRect band(const QRect& row) {
    const QRect f = LayersRowDelegate::frameRect(row);
    return {f.left(), f.top(), f.width(), kBand};
}

}  // namespace

LayersRowDelegate::LayersRowDelegate(QObject* parent)
    : FieldRowDelegate(LayersModel::IdRole, QStringLiteral("layerNameField"), parent) {
    // Made once: rendering an SVG per painted row would dominate repaints while a slider is dragged.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    m_eye = outlinePixmap(QStringLiteral("eye"), QColor(0xcb, 0xd5, 0xe1), 16, dpr);
    m_eyeOff = outlinePixmap(QStringLiteral("eye-off"), QColor(0x64, 0x74, 0x8b), 16, dpr);
    m_up = outlinePixmap(QStringLiteral("chevron-up"), kControl, 14, dpr);
    m_down = outlinePixmap(QStringLiteral("chevron-down"), kControl, 14, dpr);
    m_trash = outlinePixmap(QStringLiteral("trash"), kControl, 14, dpr);
    m_trashHover = outlinePixmap(QStringLiteral("trash"), kRose, 14, dpr);
}

// The frame is inset 2 at the top, 3 at the bottom and 1 at the right, leaving a gap between rows.
QRect LayersRowDelegate::frameRect(const QRect& row) { return row.adjusted(0, 2, -1, -3); }

QRect LayersRowDelegate::eyeRect(const QRect& row) {
    const QRect b = band(row);
    // For a 44-pixel band, center().y() is top + 21, so the 24-pixel eye spans band top + 10 to
    // top + 33.
    return {b.left() + 6, b.center().y() - 11, 24, 24};
}

QRect LayersRowDelegate::thumbnailRect(const QRect& row) {
    const QRect b = band(row);
    // The thumbnail starts 4 pixels past the eye. Its 32-pixel size matches the model's
    // thumbnails, so a pixmap drawn at its top-left fills it.
    return {eyeRect(row).right() + 1 + 4, b.center().y() - 15, 32, 32};
}

QRect LayersRowDelegate::trashRect(const QRect& row) {
    const QRect b = band(row);
    // right() + 1 is the band's outer edge, and the trash button ends 6 pixels inside it. Down and
    // up each step left by one button plus 2.
    return {b.right() - 6 - kButton + 1, b.center().y() - 10, kButton, kButton};
}

QRect LayersRowDelegate::downRect(const QRect& row) { return trashRect(row).translated(-kButton - 2, 0); }

QRect LayersRowDelegate::upRect(const QRect& row) { return downRect(row).translated(-kButton - 2, 0); }

QRect LayersRowDelegate::nameRect(const QRect& row) {
    const QRect b = band(row);
    const int left = thumbnailRect(row).right() + 1 + 6;
    // The name takes the room between the thumbnail and the up button, 6 pixels from each. For a
    // row 300 wide at x 0, the eye is at 6, the thumbnail at 34, up at 223 and down at 247. The
    // trash is at 271, and the name starts at 72 with a width of 145.
    return {left, b.center().y() - 13, upRect(row).left() - 6 - left, 28};
}

QRect LayersRowDelegate::detailRect(const QRect& row, int height) {
    const QRect b = band(row);
    // The detail block starts right under the band and is inset 10 on each side.
    return {b.left() + 10, b.bottom() + 1, b.width() - 20, height};
}

QString LayersRowDelegate::toolTipAt(const QRect& row, const QPoint& pos, bool visible, const QString& name) {
    if (nameRect(row).contains(pos))
        return name;  // the field may show it shortened
    if (eyeRect(row).contains(pos))
        return visible ? QStringLiteral("隐藏") : QStringLiteral("显示");
    if (upRect(row).contains(pos))
        return QStringLiteral("上移一层");
    if (downRect(row).contains(pos))
        return QStringLiteral("下移一层");
    if (trashRect(row).contains(pos))
        return QStringLiteral("删除图层");
    return {};
}

void LayersRowDelegate::paintButton(QPainter* painter, const QRect& rect, const QPixmap& icon, const QPixmap& hoverIcon,
                                    const QColor& hoverFill, bool enabled) const {
    // Only enabled buttons show hover. m_pointer is the pointer position kept by the base
    // delegate.
    const bool hovered = enabled && rect.contains(m_pointer);
    if (hovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(hoverFill);
        painter->drawRoundedRect(QRectF(rect), 6, 6);
    }
    // The saved opacity is restored at the end, so a disabled button's 0.35 factor, applied on top
    // of the current opacity, does not reach later drawing.
    const qreal before = painter->opacity();
    if (!enabled)
        painter->setOpacity(before * 0.35);
    // The device-independent size centres the icon by its point size, not its pixel count.
    const QSizeF size = icon.deviceIndependentSize();
    painter->drawPixmap(
        QPointF(rect.left() + (rect.width() - size.width()) / 2, rect.top() + (rect.height() - size.height()) / 2),
        hovered ? hoverIcon : icon);
    painter->setOpacity(before);
}

void LayersRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = index.data(LayersModel::SelectedRole).toBool();
    const bool visible = index.data(LayersModel::VisibleRole).toBool();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const QRect row = option.rect;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    paintEntryFrame(painter, frameRect(row), selected, hovered, 0.08, 0.03, 0.06);

    // The eye is always enabled and drawn before the fade, so it stays fully visible on a hidden
    // row.
    paintButton(painter, eyeRect(row), visible ? m_eye : m_eyeOff, visible ? m_eye : m_eyeOff, white(0.08), true);

    // A hidden layer's picture and name fade, so the list reads like the map.
    if (!visible)
        painter->setOpacity(0.45);
    const QRect thumb = thumbnailRect(row);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgbF(0x0b / 255.0, 0x0f / 255.0, 0x17 / 255.0, 0.6));
    painter->drawRoundedRect(QRectF(thumb), 6, 6);
    const QPixmap picture = index.data(LayersModel::ThumbnailRole).value<QPixmap>();
    if (!picture.isNull())
        painter->drawPixmap(thumb.topLeft(), picture);

    // The name as an inline field; the real editor takes this place while it is open.
    const QRect field = nameRect(row);
    painter->setPen(QPen(white(0.06), 1));
    painter->setBrush(QColor::fromRgbF(0x0b / 255.0, 0x0f / 255.0, 0x17 / 255.0, 0.35));
    painter->drawRoundedRect(QRectF(field).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->setPen(kFieldText);
    QFont font = option.font;
    font.setPixelSize(13);
    painter->setFont(font);
    const QRect text = field.adjusted(8, 0, -6, 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      fitLabel(index.data().toString(), QFontMetrics(font), text.width()));
    // The fade ends here so the move and delete buttons keep full strength on hidden rows.
    painter->setOpacity(1);

    QColor rose = kRose;
    rose.setAlphaF(0.12);
    // The topmost row cannot move up and the bottom row cannot move down. Those buttons draw
    // faded, with no hover.
    paintButton(painter, upRect(row), m_up, m_up, white(0.08), !index.data(LayersModel::TopRole).toBool());
    paintButton(painter, downRect(row), m_down, m_down, white(0.08), !index.data(LayersModel::BottomRole).toBool());
    paintButton(painter, trashRect(row), m_trash, m_trashHover, rose, true);
    painter->restore();
}

QSize LayersRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Only the selected row is taller. With a detail height of 120 it is 48 + 120 + 10 = 178.
    const int extra = index.data(LayersModel::SelectedRole).toBool() ? m_detailHeight + kDetailBottom : 0;
    // When the option carries no width yet, 200 stands in as the hint's width.
    return {option.rect.width() > 0 ? option.rect.width() : 200, kRowHeight + extra};
}

bool LayersRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    // Tooltips belong to the row's buttons and its name, not to the whole row.
    if (event->type() == QEvent::ToolTip) {
        const QString tip = toolTipAt(option.rect, event->pos(), index.data(LayersModel::VisibleRole).toBool(),
                                      index.data().toString());
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    // Away from any control the tooltip is hidden. Returning true stops the base handling from
    // showing a tooltip for the whole row.
    QToolTip::hideText();
    event->ignore();
    return true;
}

}  // namespace tarmelo
