#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

namespace tarmelo {

// Paints one queue entry: the cached thumbnail, the elided file name and the annotation state.
// The item's frame (border, hover, active look) comes from the style sheet's ::item rules.
class ImageQueueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole;
    static constexpr int SlotCountRole = Qt::UserRole + 1;
    // A file still being read: no thumbnail yet, a spinner and "正在读取…" instead of the state.
    static constexpr int ReadingRole = Qt::UserRole + 2;
    static constexpr int EntryHeight = 64;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The line under the file name: "12 个车位", or "未标注" without slots.
    static QString stateText(qsizetype slots);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The spinner's turn, advanced by the panel while files are being read.
    void setSpinAngle(qreal angle) { m_spinAngle = angle; }

private:
    mutable QPixmap m_tick;  // rendered once per pixel ratio, not at every paint
    qreal m_spinAngle = 0;
};

}  // namespace tarmelo
