// Importing a batch of 4K screenshots into the program's main window, and opening and zooming the largest screenshot
// the decoder admits: how long it takes, and the longest time the UI thread was busy meanwhile (measured by a 1 ms
// timer that notes the gaps between its ticks).
#include "bench_support.h"
#include "editor/editor_view.h"
#include "main_window.h"
#include "render/map_renderer.h"
#include "ui_stall_monitor.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

using namespace tarmelo;

namespace {

// Twenty 4K screenshots imported into the shown main window: the queue's thumbnails, the editor's
// first paint and the panels' updates all pass through the UI thread, watched against an idle
// baseline of the same length.
void BM_Import20Screenshots4K(benchmark::State& state) {
    QTemporaryDir dir;
    const QStringList files = bench::writeNoisyScreenshots(QDir(dir.path()), 20);
    bench::StallMonitor stalls;
    for (auto _ : state) {
        bench::ShownWindow shown;
        QSignalSpy done(&shown.controller, &WorkspaceController::importFinished);
        stalls.start();
        shown.controller.importImages(files);
        const bool finished = done.wait(300000);
        // The thumbnails and the first picture's paint that the import set going belong to it.
        QTest::qWait(500);
        stalls.stop();
        if (!finished || shown.controller.images().size() != files.size()) {
            state.SkipWithError("import failed");
            return;
        }
    }
    bench::reportStallsAgainstIdle(state, stalls);
}
BENCHMARK(BM_Import20Screenshots4K)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Notes the longest gap between the ticks of a 1 ms timer while it runs.
class StallMeter {
public:
    StallMeter() {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_ticker.start();
    }
    double worstMs() const { return m_worst / 1e6; }

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// A 16384 × 16384 screenshot opened in the editor and zoomed through a dozen wheel steps, each one
// waited for like a user would; the reduced copies of such a picture are made off the UI thread.
void BM_OpenAndZoomLargestScreenshot(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("huge.png"));
    {
        QImage picture(16384, 16384, QImage::Format_RGB32);
        picture.fill(QColor(70, 72, 76));
        QPainter p(&picture);
        p.setPen(QPen(Qt::white, 24));
        for (int x = 400; x < 16000; x += 900)
            p.drawRect(x, 600, 600, 1500);
        p.end();
        QImageWriter writer(file, "png");
        writer.setQuality(90);  // zlib level 0–1: the file is only a fixture
        if (!writer.write(picture)) {
            state.SkipWithError("cannot write the picture");
            return;
        }
    }
    double longestStall = 0;
    for (auto _ : state) {
        WorkspaceController controller;
        QSignalSpy done(&controller, &WorkspaceController::importFinished);
        controller.importImages({file});
        if (!done.wait(120000) || controller.images().size() != 1) {
            state.SkipWithError("import failed");
            return;
        }
        // Fonts load on the first text drawn, once per run whatever the picture: not counted.
        {
            QImage warm(64, 64, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&warm);
            drawBanner(p, MapSettings(), 1024, 0.1, {});
        }
        StallMeter meter;
        EditorView view(controller, WandSelectFn{});
        view.resize(1280, 720);
        view.show();
        auto* rng = QRandomGenerator::global();
        for (int step = 0; step < 12; ++step) {
            const QPointF at(rng->bounded(1280), rng->bounded(720));
            QWheelEvent wheel(at, view.mapToGlobal(at), {}, {0, step < 8 ? 120 : -120}, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &wheel);
            QTest::qWait(40);
        }
        if (!QTest::qWaitFor([&] { return !view.drawingPending(); }, 60000)) {
            state.SkipWithError("the reduced picture never arrived");
            return;
        }
        QTest::qWait(40);
        longestStall = std::max(longestStall, meter.worstMs());
    }
    state.counters["ui_longest_stall_ms"] = longestStall;
}
BENCHMARK(BM_OpenAndZoomLargestScreenshot)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
