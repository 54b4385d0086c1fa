/*
 * Tells the controller about mouse buttons and focus moves anywhere in the application: each
 * press, double-click or release records whether any button is still held, and any focus change
 * ends the current undo run.
 */
#include "ui/undo_runs.h"

#include "workspace/workspace_controller.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace tarmelo {

UndoRunBoundary::UndoRunBoundary(WorkspaceController& controller, QObject* parent)
    : QObject(parent), m_controller(controller) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

UndoRunBoundary::~UndoRunBoundary() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool UndoRunBoundary::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        // On a release, buttons() no longer includes the released button, so releasing the last
        // one reports the pointer as up.
        m_controller.setPointerDown(static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton);
        break;
    case QEvent::FocusIn:
        m_controller.endUndoRun();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tarmelo
