#pragma once

#include <QStyledItemDelegate>

namespace tarmelo {

// One tile of the logo grid: the logo fitted in a white box, the company's name below on at most
// two lines; the current logo's tile in brand red. The picture comes from LogoThumbnails, so a
// tile asks for its logo only when it is painted, that is when it scrolls into view.
class LogoTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kGap = 8;         // between tiles
    static constexpr int kBoxHeight = 48;  // the white box
    static constexpr int kTileHeight = 8 + kBoxHeight + 6 + 30 + 8;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The size of a grid cell, tile and gap, as the view lays them out.
    void setCellSize(QSize size) { m_cell = size; }
    // The white box of the tile in `cell`.
    static QRectF logoBox(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override { return m_cell; }

private:
    QSize m_cell{140, kTileHeight + kGap};
};

}  // namespace tarmelo
