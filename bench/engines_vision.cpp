// The classical vision engine through its channel: "detect" on 1080p and 4K screenshots, the
// wand at full 4K size, and the channel's own cost per request as a ratio to the work. Every
// client benchmark also reports the UI thread's longest stall while the operation ran.
#include "bench_support.h"
#include "engines/engine.h"
#include "engines/engine_client.h"
#include "engines/engine_profiles.h"
#include "engines/read_pixels.h"
#include "engines/vision_algorithms.h"
#include "engines/vision_client.h"

#include "engines/synthetic_pictures.h"
#include "ui_stall_monitor.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <sys/resource.h>

using namespace tarmelo;
using tarmelo::bench::reportStalls;
using tarmelo::bench::StallMonitor;

using tarmelo::bench::runToEnd;

namespace {

const QImage& screenshot(int width, int height) {
    static QImage hd = testing::yardScreenshot(1920, 1080, true);
    static QImage uhd = testing::yardScreenshot(3840, 2160, true);
    return width == 1920 ? hd : uhd;
}

// The engine's own work on 1080p, on this thread: the baseline the channel is compared with.
double detectWorkMs() {
    static const double ms = [] {
        const PixelBuffer pixels = readPixels(screenshot(1920, 1080), 1.0);
        const auto* data = reinterpret_cast<const uchar*>(pixels.data.constData());
        QElapsedTimer clock;
        clock.start();
        constexpr int runs = 5;
        for (int i = 0; i < runs; ++i)
            benchmark::DoNotOptimize(vision::detectYards(data, pixels.width, pixels.height));
        return clock.nsecsElapsed() / 1e6 / runs;
    }();
    return ms;
}

VisionClient& client() {
    static VisionClient* c = [] {
        auto* made = new VisionClient;
        runToEnd([&](auto done) { made->start([done](const std::optional<QString>&) { done(); }); });
        return made;
    }();
    return *c;
}

void BM_DetectOutlines(benchmark::State& state) {
    const QImage& picture = screenshot(int(state.range(0)), int(state.range(1)));
    StallMonitor stalls;
    int found = 0;
    for (auto _ : state) {
        stalls.start();
        runToEnd([&](auto done) {
            client().detectOutlines(picture, [&, done](const EngineReply<QList<Polygon>>& r) {
                found = r.ok() ? int(r.value.size()) : -1;
                done();
            });
        });
        stalls.stop();
    }
    state.counters["polygons"] = found;
    reportStalls(state, stalls);
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The program's own path, pixels read and sent each click: the page faults per click show whether
// the large buffers are mapped afresh every time.
void BM_WandFullSize(benchmark::State& state) {
    const QImage& picture = screenshot(3840, 2160);
    StallMonitor stalls;
    int vertices = 0;
    // The first click maps what later ones may reuse.
    runToEnd([&](auto done) {
        client().wandSelect(picture, {0.5 * 3840, 0.6 * 2160}, 16, [done](const EngineReply<Polygon>&) { done(); });
    });
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        stalls.start();
        runToEnd([&](auto done) {
            // Inside the yard, below the painted slots.
            client().wandSelect(picture, {0.5 * 3840, 0.6 * 2160}, 16, [&, done](const EngineReply<Polygon>& r) {
                vertices = r.ok() ? int(r.value.size()) : -1;
                done();
            });
        });
        stalls.stop();
    }
    state.counters["vertices"] = vertices;
    state.counters["faults_per_click"] =
        double(minorFaults() - faultsBefore) / std::max<int64_t>(1, state.iterations());
    reportStalls(state, stalls);
}

// A click in an engine started just before it, as after a restart, against the engine's own steps
// on pixels already read (the baseline, same run): what a fresh engine and the pixel read add.
void BM_WandFreshEngine(benchmark::State& state) {
    const QImage& picture = screenshot(3840, 2160);
    const Point seed{0.5 * 3840, 0.6 * 2160};
    const PixelBuffer pixels = readPixels(picture, 1.0);
    double clickMs = 0, stepsMs = 0;
    long faults = 0;
    for (auto _ : state) {
        VisionClient fresh;
        runToEnd([&](auto done) { fresh.start([done](const std::optional<QString>&) { done(); }); });
        const long before = minorFaults();
        QElapsedTimer clock;
        clock.start();
        runToEnd(
            [&](auto done) { fresh.wandSelect(picture, seed, 16, [done](const EngineReply<Polygon>&) { done(); }); });
        clickMs += clock.nsecsElapsed() / 1e6;
        faults += minorFaults() - before;
        clock.start();
        benchmark::DoNotOptimize(vision::wandRegion(reinterpret_cast<const uchar*>(pixels.data.constData()),
                                                    pixels.width, pixels.height, seed, 16));
        stepsMs += clock.nsecsElapsed() / 1e6;
    }
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["click_ms"] = clickMs / n;
    state.counters["steps_ms"] = stepsMs / n;
    state.counters["click_over_steps"] = clickMs / std::max(1e-9, stepsMs);
    state.counters["faults_per_click"] = faults / n;
}

// RGBA ground with a lighter slot-sized patch around (cx, cy): what a click on a painted slot meets.
QByteArray patchedGround(int width, int height, int cx, int cy) {
    QByteArray rgba(qsizetype(width) * height * 4, char(0x60));
    for (int y = cy - 100; y < cy + 100; ++y) {
        char* row = rgba.data() + (qsizetype(y) * width + cx - 150) * 4;
        std::fill_n(row, 300 * 4, char(0xb0));
    }
    return rgba;
}

// The classic wand's steps on a 16384² picture as a ratio to the same click on 4K: the work
// around the seed is the same, so the ratio shows what the picture's size still costs.
void BM_WandHugeOverUhd(benchmark::State& state) {
    const QByteArray uhd = patchedGround(3840, 2160, 1900, 1000);
    const QByteArray huge = patchedGround(16384, 16384, 1900, 1000);
    double uhdMs = 0, hugeMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(
            vision::wandRegion(reinterpret_cast<const uchar*>(uhd.constData()), 3840, 2160, {1900, 1000}, 16));
        uhdMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        benchmark::DoNotOptimize(
            vision::wandRegion(reinterpret_cast<const uchar*>(huge.constData()), 16384, 16384, {1900, 1000}, 16));
        hugeMs += clock.nsecsElapsed() / 1e6;
    }
    state.counters["uhd_ms"] = uhdMs / state.iterations();
    state.counters["huge_ms"] = hugeMs / state.iterations();
    state.counters["huge_over_uhd"] = hugeMs / uhdMs;
}

// The same monitor with the UI thread idle for as long as a detection takes: what the machine's
// own scheduling costs, the baseline for the stalls above.
void BM_IdleStallBaseline(benchmark::State& state) {
    StallMonitor stalls;
    for (auto _ : state) {
        stalls.start();
        runToEnd([](auto done) { QTimer::singleShot(50, done); });
        stalls.stop();
    }
    reportStalls(state, stalls);
}

// Answers "ping" at once: what is left is the channel itself.
class PingEngine : public Engine {
protected:
    void handle(EngineMessage m) override {
        if (m.type == engine_messages::init)
            replyReady();
        else
            replyResult(m.id, {});
    }
};

void BM_ChannelRoundTrip(benchmark::State& state) {
    EngineClient channel(visionEngineProfile(), [] { return std::make_unique<PingEngine>(); });
    runToEnd([&](auto done) { channel.start([done](const std::optional<QString>&) { done(); }); });
    EngineMessage ping;
    ping.type = QStringLiteral("ping");
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        runToEnd([&](auto done) { channel.request(ping, [done](const EngineReply<EngineMessage>&) { done(); }); });
    const double perRequestMs = clock.nsecsElapsed() / 1e6 / std::max<int64_t>(1, state.iterations());
    state.counters["round_trip_us"] = perRequestMs * 1000;
    state.counters["detect_1080p_ms"] = detectWorkMs();
    state.counters["ratio_to_detect"] = perRequestMs / detectWorkMs();
}

}  // namespace

BENCHMARK(BM_DetectOutlines)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WandFullSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WandFreshEngine)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WandHugeOverUhd)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_IdleStallBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChannelRoundTrip)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
