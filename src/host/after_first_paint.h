#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <functional>

namespace tarmelo {

// Runs `then` once, after the window's first frame is painted: for work the first frame does not
// need, and to end the program there when start-up is timed (bench/startup.sh times the program
// against a bare window, both as whole processes).
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QObject* window, std::function<void()> then) : QObject(window), m_then(std::move(then)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            watched->removeEventFilter(this);
            // After this pass has painted the children and flushed the frame.
            QTimer::singleShot(0, this, [this] {
                m_then();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

}  // namespace tarmelo
