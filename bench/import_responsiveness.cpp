// Importing a batch of 4K screenshots: how long it takes, and the longest time the UI thread
// was busy meanwhile (measured by a 1 ms timer that notes the gaps between its ticks).
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace tarmelo;

namespace {

QStringList screenshots(const QDir& dir, int count) {
    // Shapes and noise so the PNGs compress like real screenshots rather than solid colour.
    QImage picture(3840, 2160, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int n = int(rng->bounded(24));
            line[x] = qRgb(60 + n + x / 64, 90 + n, 60 + n + y / 64);
        }
    }
    QPainter(&picture).fillRect(800, 500, 2000, 1000, QColor(128, 128, 128));
    const QString first = dir.filePath(QStringLiteral("shot0.png"));
    picture.save(first);
    QStringList files{first};
    for (int i = 1; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("shot%1.png").arg(i));
        QFile::copy(first, path);
        files << path;
    }
    return files;
}

void BM_Import20Screenshots4K(benchmark::State& state) {
    QTemporaryDir dir;
    const QStringList files = screenshots(QDir(dir.path()), 20);
    double longestStall = 0;
    for (auto _ : state) {
        WorkspaceController controller;
        QSignalSpy done(&controller, &WorkspaceController::importFinished);
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 worst = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - lastTick);
            lastTick = now;
        });
        clock.start();
        ticker.start();
        controller.importImages(files);
        done.wait(120000);
        ticker.stop();
        longestStall = std::max(longestStall, worst / 1e6);
        if (controller.images().size() != files.size())
            state.SkipWithError("import failed");
    }
    state.counters["ui_longest_stall_ms"] = longestStall;
}
BENCHMARK(BM_Import20Screenshots4K)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
