#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace tarmelo {

// Resize grips along the edges and corners of a window without a system frame: a few pixels on
// each side and a larger square at each corner, with the matching cursors. A press hands the
// resize to the window system, which keeps the window's minimum size; where it cannot, the grip
// resizes the window itself. The grips lie over the window's content and hide while the window
// is maximised or full screen.
class WindowEdges : public QObject {
    Q_OBJECT
public:
    static constexpr int kSide = 5;
    static constexpr int kCorner = 14;

    explicit WindowEdges(QWidget* window);

    // Keeps the grips along the window's current rectangle and above its other children.
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QList<QWidget*> m_grips;
};

// One grip; `edges` says which sides of the window it moves.
class EdgeGrip : public QWidget {
    Q_OBJECT
public:
    EdgeGrip(Qt::Edges edges, QWidget* window);

    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Qt::Edges m_edges;
    bool m_byHand = false;
    QPoint m_pressGlobal;
    QRect m_startGeometry;
};

}  // namespace tarmelo
