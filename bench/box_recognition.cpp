// Box recognition without the AI model, on the vision engine: a 144-point grid over a 4K painted
// yard through the channel, and the client's own grid over a row of bays with the UI thread
// watched.
#include "bench_support.h"
#include "engines/engine_profiles.h"
#include "engines/read_pixels.h"
#include "engines/vision_client.h"
#include "engines/vision_engine.h"

#include "engines/synthetic_yards.h"
#include "ui_stall_monitor.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

using namespace tarmelo;
using tarmelo::bench::reportStalls;
using tarmelo::bench::StallMonitor;

using tarmelo::bench::runToEnd;

namespace {

const testing::PaintedYard& yard4k() {
    static const testing::PaintedYard yard = testing::paintedYard({3840, 2160, QColor(232, 232, 226), -5, 0.0375, 9});
    return yard;
}

// "wand_grid" with 12 × 12 probe points over a box holding both rows of bays and the asphalt
// between them: more points than the client ever lays, most of them on open ground.
void BM_WandGrid144On4K(benchmark::State& state) {
    const testing::PaintedYard& yard = yard4k();
    EngineClient channel(visionEngineProfile(), [] { return std::make_unique<VisionEngine>(); });
    const PixelBuffer pixels = readPixels(yard.picture, 1.0);
    const QRectF box(0.2 * 3840, 0.15 * 2160, 0.6 * 3840, 0.65 * 2160);
    EngineMessage grid;
    grid.type = VisionEngine::wandGrid;
    grid.width = pixels.width;
    grid.height = pixels.height;
    grid.tolerance = 16;
    grid.rect = {box.left(), box.top(), box.right(), box.bottom()};
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 12; ++column)
            grid.points.append(
                {box.left() + (column + 0.5) / 12 * box.width(), box.top() + (row + 0.5) / 12 * box.height()});
    int found = 0;
    for (auto _ : state) {
        EngineMessage request = grid;
        request.data = pixels.data;  // shared bytes: the engine only reads them
        runToEnd([&](auto done) {
            channel.request(
                std::move(request),
                [&, done](const EngineReply<EngineMessage>& r) {
                    found = r.ok() ? int(r.value.polygons.size()) : -1;
                    done();
                },
                180000);
        });
    }
    state.counters["polygons"] = found;
}

// What the region tool runs without AI: reading the 4K pixels, the client's probe grid over the
// row of eight bays, and the engine's answer.
void BM_ClassicRegionOnARow4K(benchmark::State& state) {
    const testing::PaintedYard& yard = yard4k();
    VisionClient vision;
    runToEnd([&](auto done) { vision.start([done](const std::optional<QString>&) { done(); }); });
    StallMonitor stalls;
    int found = 0;
    for (auto _ : state) {
        stalls.start();
        runToEnd([&](auto done) {
            vision.wandGrid(yard.picture, yard.emptyRowBox, 16, [&, done](const EngineReply<QList<Polygon>>& r) {
                found = r.ok() ? int(r.value.size()) : -1;
                done();
            });
        });
        stalls.stop();
    }
    state.counters["polygons"] = found;
    reportStalls(state, stalls);
}

}  // namespace

BENCHMARK(BM_WandGrid144On4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassicRegionOnARow4K)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.*.debug=false\ntarmelo.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
