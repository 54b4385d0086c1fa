/*
 * Paints each logo tile by hand from the model's CurrentRole, FileRole and DisplayRole. The
 * thumbnail comes from LogoThumbnails once it is ready, and the company name is wrapped to at most
 * two lines beneath the box. logoBox gives the same white-box geometry that paint uses, so callers
 * can locate the box in a cell.
 */
#include "ui/panels/logo_tile_delegate.h"

#include "ui/panels/logo_picker_model.h"
#include "ui/panels/logo_thumbnails.h"

#include <QPainter>
#include <QTextLayout>

namespace tarmelo {

namespace {

const QColor kBrand(0xe1, 0x1d, 0x2a);

// Takes alpha as a fraction: white(0.06) gives alpha 15.
QColor white(double alpha) { return QColor(255, 255, 255, qRound(alpha * 255)); }

// `text` broken into lines of `width`, at most `maxLines`, the last one elided if text is left.
QStringList wrapped(const QString& text, const QFont& font, qreal width, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // When the line about to be laid out is the last one allowed, all the remaining text goes
        // into it, elided to the width, instead of wrapping further.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Trimmed so a space left at a word break does not push the centred line off centre.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

}  // namespace

QRectF LogoTileDelegate::logoBox(const QRect& cell) {
    // Half the gap comes off each side of the cell, so neighbouring tiles end up kGap apart. A
    // 140-wide cell gives a 132-wide tile and a 116-wide box.
    const QRectF tile = QRectF(cell).adjusted(kGap / 2.0, kGap / 2.0, -kGap / 2.0, -kGap / 2.0);
    return {tile.left() + 8, tile.top() + 8, tile.width() - 16, double(kBoxHeight)};
}

void LogoTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRectF tile = QRectF(option.rect).adjusted(kGap / 2.0, kGap / 2.0, -kGap / 2.0, -kGap / 2.0);
    const bool current = index.data(LogoPickerModel::CurrentRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);

    // The current tile gets a brand-colour fill at 12 % alpha and a 2-pixel brand border. Other
    // tiles use faint white, a little stronger under the mouse.
    QColor fill = current ? kBrand : white(hovered ? 0.06 : 0.02);
    if (current)
        fill.setAlphaF(0.12);
    p->setPen(QPen(current ? kBrand : white(hovered ? 0.12 : 0.05), current ? 2 : 1));
    p->setBrush(fill);
    p->drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRectF box = logoBox(option.rect);
    p->setPen(Qt::NoPen);
    p->setBrush(Qt::white);
    p->drawRoundedRect(box, 8, 8);
    const QImage logo = LogoThumbnails::instance().thumbnail(index.data(LogoPickerModel::FileRole).toString());
    if (!logo.isNull()) {
        const QRectF room = box.adjusted(4, 4, -4, -4);
        const QSizeF size = (QSizeF(logo.size()) / logo.devicePixelRatio()).scaled(room.size(), Qt::KeepAspectRatio);
        p->drawImage(QRectF(room.center() - QPointF(size.width() / 2, size.height() / 2), size), logo);
    }

    QFont font = option.font;
    font.setPixelSize(11);
    p->setFont(font);
    p->setPen(current ? QColor(Qt::white) : QColor(0xcb, 0xd5, 0xe1));
    const qreal lineHeight = QFontMetricsF(font).lineSpacing();
    // The text width is the tile less 6 pixels on each side, matching the rectangles drawn below.
    const QStringList lines = wrapped(index.data(Qt::DisplayRole).toString(), font, tile.width() - 12, 2);
    qreal y = box.bottom() + 6;
    for (const QString& line : lines) {
        p->drawText(QRectF(tile.left() + 6, y, tile.width() - 12, lineHeight), Qt::AlignHCenter | Qt::AlignTop, line);
        y += lineHeight;
    }
    p->restore();
}

}  // namespace tarmelo
