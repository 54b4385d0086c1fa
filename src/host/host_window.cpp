#include "host/host_window.h"

#include "host/about_dialog.h"
#include "host/update_check.h"
#include "host/update_dialog.h"
#include "host/window_controls.h"
#include "workspace/main_view.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWindow>

namespace tarmelo {

HostWindow::HostWindow(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("hostWindow"));
    setWindowTitle(QStringLiteral("Tarmelo"));
    setMinimumSize(960, 640);
    resize(1280, 820);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new MainView(controller);
    layout->addWidget(m_view);
    m_controls = new WindowControls(*this);
    m_view->setWindowControls(m_controls);
    m_view->header()->installEventFilter(this);
    connect(m_view, &MainView::aboutRequested, this, &HostWindow::showAbout);

    m_about = new AboutDialog(this);
}

void HostWindow::minimize() { showMinimized(); }

void HostWindow::toggleMaximize() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void HostWindow::showAbout() { m_about->open(); }

void HostWindow::offerUpdates(HostServices& services) {
    if (m_update)
        return;
    m_update = new UpdateDialog(this, services);
    m_updateCheck = new UpdateCheck(this);
    connect(m_updateCheck, &UpdateCheck::offered, m_update, &UpdateDialog::offer);
    m_updateCheck->runWhenShown(this);
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Q_EMIT resized();
}

void HostWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Q_EMIT resized();
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->header() && handleHeaderEvent(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Only the header's own background is a drag region: presses on its icon, texts and buttons
// reach the header only when those children pass them on, and are left alone here.
bool HostWindow::handleHeaderEvent(QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::MouseMove && (m_pressPending || m_movingByHand)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_movingByHand) {
            move(mouse->globalPosition().toPoint() - m_grabOffset);
            return true;
        }
        // A release we never saw (another program took the pointer) ends the wait.
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_pressPending = false;
            return false;
        }
        const QPointF travel = mouse->globalPosition() - m_pressGlobal;
        if (travel.manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
            m_pressPending = false;
            beginMove(mouse->globalPosition());
        }
        return true;
    }
    if (type == QEvent::MouseButtonRelease && (m_pressPending || m_movingByHand)) {
        m_pressPending = false;
        if (m_movingByHand) {
            m_movingByHand = false;
            m_view->header()->releaseMouse();
        }
        return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || m_view->header()->childAt(mouse->position().toPoint()))
        return false;

    if (type == QEvent::MouseButtonDblClick) {
        m_pressPending = false;
        m_sinceDoubleClick.start();
        toggleMaximize();
        return true;
    }
    // A third click right after a double-click belongs to the same sequence and does nothing.
    if (m_sinceDoubleClick.isValid()
        && m_sinceDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval())
        return true;
    m_pressPending = true;
    m_pressGlobal = mouse->globalPosition();
    return true;
}

// Moving by hand keeps the window under the pointer where the press caught it, so the travel
// spent reaching the drag distance is not lost.
void HostWindow::beginMove(const QPointF& globalPos) {
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_movingByHand = true;
    m_grabOffset = m_pressGlobal.toPoint() - frameGeometry().topLeft();
    m_view->header()->grabMouse();
    move(globalPos.toPoint() - m_grabOffset);
}

}  // namespace tarmelo
