/*
 * Lays eight clear grips, four sides and four corners, over the borders of a frameless window so
 * it can be resized. A press first asks the platform for a system resize; when that is refused,
 * the grip moves the edge itself from the pointer's travel and keeps the window's minimum size.
 * WindowEdges watches the window's resize, state-change and show events to place the grips again
 * and hides them while the window is maximised or full screen.
 */
#include "host/window_edges.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

namespace tarmelo {

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // The top-left and bottom-right corners take the falling diagonal; the other two take the
        // rising one.
        const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

}  // namespace

EdgeGrip::EdgeGrip(Qt::Edges edges, QWidget* window) : QWidget(window), m_edges(edges) {
    setObjectName(QStringLiteral("edgeGrip"));
    setCursor(cursorFor(edges));
    // Clear: the content beneath shows through; only the pointer is caught.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void EdgeGrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    QWidget* top = window();
    // When the platform takes the resize over, the grip tracks nothing itself.
    if (top->windowHandle() && top->windowHandle()->startSystemResize(m_edges))
        return;
    m_byHand = true;
    // Each move measures from this press point and starting geometry instead of adding up small
    // steps.
    m_pressGlobal = event->globalPosition().toPoint();
    m_startGeometry = top->geometry();
}

// By hand, the edge follows the pointer while the opposite edge stays where it was.
void EdgeGrip::mouseMoveEvent(QMouseEvent* event) {
    if (!m_byHand)
        return;
    QWidget* top = window();
    const QPoint travel = event->globalPosition().toPoint() - m_pressGlobal;
    QRect r = m_startGeometry;
    const QSize least = top->minimumSize();
    if (m_edges & Qt::LeftEdge)
        r.setLeft(std::min(r.left() + travel.x(), r.right() + 1 - least.width()));
    if (m_edges & Qt::RightEdge)
        r.setRight(std::max(r.right() + travel.x(), r.left() + least.width() - 1));
    if (m_edges & Qt::TopEdge)
        r.setTop(std::min(r.top() + travel.y(), r.bottom() + 1 - least.height()));
    if (m_edges & Qt::BottomEdge)
        r.setBottom(std::max(r.bottom() + travel.y(), r.top() + least.height() - 1));
    top->setGeometry(r);
}

// Any release ends tracking by hand.
void EdgeGrip::mouseReleaseEvent(QMouseEvent*) { m_byHand = false; }

WindowEdges::WindowEdges(QWidget* window) : QObject(window), m_window(window) {
    for (const Qt::Edges edges : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
                                  Qt::Edges(Qt::BottomEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                                  Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge})
        m_grips << new EdgeGrip(edges, window);
    // The filter keeps the grips in step with the window's size and state.
    window->installEventFilter(this);
    update();
}

void WindowEdges::update() {
    const bool framed = !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const QRect r = m_window->rect();
    for (QWidget* widget : std::as_const(m_grips)) {
        auto* grip = static_cast<EdgeGrip*>(widget);
        const Qt::Edges e = grip->edges();
        const bool corner = (e & (Qt::LeftEdge | Qt::RightEdge)) && (e & (Qt::TopEdge | Qt::BottomEdge));
        const int across = corner ? kCorner : kSide;
        // Side grips start kCorner in from the corners and, below, span the length less two
        // corners, so they do not cover the corner grips.
        const int x = (e & Qt::LeftEdge) ? 0 : (e & Qt::RightEdge) ? r.width() - across : kCorner;
        const int y = (e & Qt::TopEdge) ? 0 : (e & Qt::BottomEdge) ? r.height() - across : kCorner;
        const int w = (e & (Qt::LeftEdge | Qt::RightEdge)) ? across : r.width() - 2 * kCorner;
        const int h = (e & (Qt::TopEdge | Qt::BottomEdge)) ? across : r.height() - 2 * kCorner;
        grip->setGeometry(x, y, w, h);
        // A maximised or full-screen window cannot be resized by its edges, so the grips are
        // hidden.
        grip->setVisible(framed);
        // Raising on each layout keeps the grips above sibling widgets, including any created
        // after them.
        grip->raise();
    }
}

bool WindowEdges::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Show:
            update();
            break;
        default:
            break;
        }
    }
    // The base result is returned, so the window still gets every event.
    return QObject::eventFilter(watched, event);
}

}  // namespace tarmelo
