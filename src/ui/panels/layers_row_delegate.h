#pragma once

#include "ui/panels/painted_rows.h"

#include <QPixmap>

namespace tarmelo {

// Paints a layer row (visibility toggle, thumbnail, name field, move up, move down, delete) and
// opens a line edit only for the name being edited. The selected row is taller by the height of
// the detail block, a real widget the view lays over that space.
class LayersRowDelegate : public FieldRowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;

    explicit LayersRowDelegate(QObject* parent = nullptr);

    // Parts of a row, from the row's full rectangle.
    static QRect frameRect(const QRect& row);
    static QRect eyeRect(const QRect& row);
    static QRect thumbnailRect(const QRect& row);
    static QRect nameRect(const QRect& row);
    static QRect upRect(const QRect& row);
    static QRect downRect(const QRect& row);
    static QRect trashRect(const QRect& row);
    // Where the detail block of `height` goes in the selected row.
    static QRect detailRect(const QRect& row, int height);

    // The height of the detail block the selected row makes room for.
    void setDetailHeight(int height) { m_detailHeight = height; }
    int detailHeight() const { return m_detailHeight; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The tooltip of the control at `pos` in a row (over the name field, the whole `name`), or an
    // empty text.
    static QString toolTipAt(const QRect& row, const QPoint& pos, bool visible, const QString& name);

protected:
    QRect fieldRect(const QRect& row) const override { return nameRect(row); }

private:
    void paintButton(QPainter* painter, const QRect& rect, const QPixmap& icon, const QPixmap& hoverIcon,
                     const QColor& hoverFill, bool enabled) const;

    QPixmap m_eye;
    QPixmap m_eyeOff;
    QPixmap m_up;
    QPixmap m_down;
    QPixmap m_trash;
    QPixmap m_trashHover;
    int m_detailHeight = 0;
};

}  // namespace tarmelo
