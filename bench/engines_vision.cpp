// The classical vision engine through its channel: "detect" on 1080p and 4K screenshots, the
// wand at full 4K size, and the channel's own cost per request as a ratio to the work. Every
// client benchmark also reports the UI thread's longest stall while the operation ran.
#include "engines/engine.h"
#include "engines/engine_client.h"
#include "engines/engine_profiles.h"
#include "engines/read_pixels.h"
#include "engines/vision_algorithms.h"
#include "engines/vision_client.h"

#include "engines/synthetic_pictures.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <time.h>
#endif

using namespace tarmelo;

namespace {

// CPU time of the calling thread, where the platform tells it.
qint64 threadCpuNs() {
#ifdef Q_OS_UNIX
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
#else
    return 0;
#endif
}

// Ticks every millisecond on the UI thread and keeps the longest gap between ticks, and the
// most CPU the UI thread itself spent between two ticks. On a loaded machine a gap can be the
// scheduler's doing; the CPU time shows what our own code held the thread for.
class StallMonitor {
public:
    StallMonitor() {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_timer.start();
    }
    void stop() {
        tick();
        m_timer.stop();
    }
    double worstMs() const { return m_worst / 1e6; }
    double busiestMs() const { return m_busiest / 1e6; }
    // Gaps over one frame (16 ms), counted across all runs.
    int longGaps() const { return m_longGaps; }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        m_worst = std::max(m_worst, now - m_last);
        if (now - m_last > 16'000'000)
            ++m_longGaps;
        m_last = now;
        const qint64 cpu = threadCpuNs();
        m_busiest = std::max(m_busiest, cpu - m_lastCpu);
        m_lastCpu = cpu;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    qint64 m_lastCpu = 0;
    qint64 m_busiest = 0;
    int m_longGaps = 0;
};

void reportStalls(benchmark::State& state, const StallMonitor& stalls) {
    state.counters["ui_stall_ms"] = stalls.worstMs();
    state.counters["ui_gaps_over_16ms"] = stalls.longGaps();
    state.counters["ui_busy_ms"] = stalls.busiestMs();
}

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

// Runs `operation` (which calls its argument when done) and waits on the event loop.
template <typename Op>
void runToEnd(Op operation) {
    QEventLoop loop;
    operation([&loop] { loop.quit(); });
    loop.exec();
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

void BM_WandFullSize(benchmark::State& state) {
    const QImage& picture = screenshot(3840, 2160);
    StallMonitor stalls;
    int vertices = 0;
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
    reportStalls(state, stalls);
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
