// The baseline for start-up: a bare Qt window of the main window's first size, ended after its
// first painted frame like `TARMELO_EXIT_AFTER_FIRST_PAINT=1 tarmelo`.
#include "host/after_first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.resize(1280, 820);
    new tarmelo::AfterFirstPaint(&window, &QCoreApplication::quit);
    window.show();
    return app.exec();
}
