#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

namespace tarmelo {

// Installed on a window, ends the program once the window's first frame is painted, so start-up
// can be timed as a whole process (bench/startup.sh times the program against a bare window).
class ExitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            watched->removeEventFilter(this);
            // After this pass has painted the children and flushed the frame.
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return false;
    }
};

}  // namespace tarmelo
