// The baseline for start-up: a bare Qt window of the main window's first size, ended after its
// first painted frame like `TARMELO_EXIT_AFTER_FIRST_PAINT=1 tarmelo`.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class ExitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.resize(1280, 820);
    window.installEventFilter(new ExitAfterFirstPaint(&window));
    window.show();
    return app.exec();
}
