/*
 * Paints each queue entry by hand over a frame the style draws: a 64 × 48 thumbnail, or a dashed
 * empty box while the file is still being read, then the elided file name and a state line under
 * it. The state line takes one of three forms, chosen in this order: ReadingRole gives a spinner
 * turned by the angle the owner sets through setSpinAngle, a positive SlotCountRole gives a tick
 * with the slot count, and anything else gives the unannotated text. The tick pixmap is cached in
 * a mutable member across paints, and every row gets the same fixed size.
 */
#include "ui/panels/image_queue_delegate.h"

#include "ui/icons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

namespace tarmelo {

namespace {

constexpr int kPadding = 8;
// The same 64 × 48 box the panel's thumbnails are made in, so the pixmap is drawn at its own size.
constexpr QSize kThumbnail(64, 48);

}  // namespace

QString ImageQueueDelegate::stateText(qsizetype slots) {
    // Zero or a negative count both give the unannotated text; 12 gives "12 个车位".
    return slots > 0 ? QStringLiteral("%1 个车位").arg(slots) : QStringLiteral("未标注");
}

void ImageQueueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem frame = option;
    initStyleOption(&frame, index);
    // Only the frame comes from the style; the content is laid out here.
    frame.text.clear();
    // With the text, icon, decoration flag and focus state cleared, the style has only the
    // background and border left to draw, and no focus rectangle.
    frame.icon = QIcon();
    frame.features &= ~QStyleOptionViewItem::HasDecoration;
    frame.state &= ~QStyle::State_HasFocus;
    const QWidget* widget = option.widget;
    // Without a widget on the option, the application style draws the frame.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &frame, painter, widget);

    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    // The thumbnail is centred vertically, one pixel low: for a row at top 0 and 64 high,
    // center().y() is 31, so the top is 31 − 24 + 1 = 8 and the box covers rows 8 to 55.
    const QRect thumbRect(QPoint(box.left(), box.center().y() - kThumbnail.height() / 2 + 1), kThumbnail);
    const bool reading = index.data(ReadingRole).toBool();
    if (reading) {
        painter->setPen(QPen(QColor(255, 255, 255, 38), 1, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1 px dashed pen on pixel centres, inside the thumbnail's
        // rect.
        painter->drawRoundedRect(QRectF(thumbRect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    } else {
        painter->drawPixmap(thumbRect, index.data(Qt::DecorationRole).value<QPixmap>());
    }

    // QRect::right() is the last pixel, hence the + 1: with box.left() at 8 the thumbnail spans 8
    // to 71 and the text starts at 82.
    const int textLeft = thumbRect.right() + 1 + 10;
    // Leave room on the right for the close button shown under the pointer.
    const int textWidth = qMax(0, box.right() - textLeft - 18);
    QFont nameFont = option.font;
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::Medium);
    const QFontMetrics nameMetrics(nameFont);
    const QString name = nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth);
    const int nameTop = thumbRect.top() + 4;
    painter->setFont(nameFont);
    painter->setPen(QColor(0xe2, 0xe8, 0xf0));
    painter->drawText(QRect(textLeft, nameTop, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      name);

    QFont stateFont = option.font;
    stateFont.setPixelSize(11);
    const QFontMetrics stateMetrics(stateFont);
    // The state line starts 4 px under the name line.
    const int stateTop = nameTop + nameMetrics.height() + 4;
    painter->setFont(stateFont);
    const int slots = index.data(SlotCountRole).toInt();
    if (reading) {
        const int iconSize = 12;
        // The device's pixel ratio makes the icon sharp on high-density screens; without a device
        // it falls back to 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(QRect(textLeft, stateTop + (stateMetrics.height() - iconSize) / 2, iconSize, iconSize),
                            spinnerFrame(QColor(0xff, 0x4d, 0x5b), iconSize, ratio, m_spinAngle));
        painter->setPen(QColor(0x94, 0xa3, 0xb8));
        painter->drawText(QRect(textLeft + iconSize + 4, stateTop, textWidth - iconSize - 4, stateMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("正在读取…"));
    } else if (slots > 0) {
        const QColor green(0x34, 0xd3, 0x99);
        const int iconSize = 12;
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The tick is rebuilt only when missing or when the ratio changes, for example when the
        // window moves to a screen with ratio 2.
        if (m_tick.isNull() || !qFuzzyCompare(m_tick.devicePixelRatio(), ratio))
            m_tick = outlinePixmap(QStringLiteral("circle-check"), green, iconSize, ratio);
        painter->drawPixmap(QRect(textLeft, stateTop + (stateMetrics.height() - iconSize) / 2, iconSize, iconSize),
                            m_tick);
        painter->setPen(green);
        painter->drawText(QRect(textLeft + iconSize + 4, stateTop, textWidth - iconSize - 4, stateMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, stateText(slots));
    } else {
        painter->setPen(QColor(0x64, 0x74, 0x8b));
        painter->drawText(QRect(textLeft, stateTop, textWidth, stateMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          stateText(0));
    }
    painter->restore();
}

QSize ImageQueueDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The hint ignores the index, so every row is the same size, which the panel's uniform item
    // sizes rely on; the width comes to 64 + 16 = 80.
    return {kThumbnail.width() + 2 * kPadding, EntryHeight};
}

}  // namespace tarmelo
