// The program's background work and the UI thread's painting: Qt's raster engine hands large
// fills made on the UI thread to its global thread pool and waits for them, so that pool must
// not be the one busy with the program's decoding.
#include "core/background.h"

#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tarmelo;

class TestBackground : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void busyBackgroundWorkDoesNotHoldUpPainting() {
        QObject context;
        QSemaphore release;
        std::atomic<int> started = 0;
        int finished = 0;
        const int threads = backgroundPool()->maxThreadCount();
        for (int i = 0; i < threads; ++i) {
            runInBackground(
                &context,
                [&] {
                    ++started;
                    release.acquire();
                },
                [&] { ++finished; });
        }
        QTRY_COMPARE(started.load(), threads);

        // Every background thread is busy until the fill is done, or until a watchdog gives up
        // waiting for it (a fill queued behind them would wait for ever).
        std::atomic<bool> painted = false;
        std::atomic<bool> gaveUp = false;
        std::thread watchdog([&] {
            for (int i = 0; i < 2000 && !painted; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            gaveUp = !painted;
            release.release(threads);
        });
        QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.fillRect(image.rect(), QColor(20, 40, 60, 128));  // blended: thousands of spans
        }
        painted = true;
        watchdog.join();
        QVERIFY(!gaveUp);
        QCOMPARE(image.pixelColor(1920, 1080), QColor(137, 147, 157));
        QTRY_COMPARE(finished, threads);
    }
};

QTEST_MAIN(TestBackground)
#include "test_background.moc"
