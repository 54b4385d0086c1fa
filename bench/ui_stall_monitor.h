#pragma once

// The UI thread's responsiveness while background work runs, for the benchmarks that promise it.

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <time.h>
#endif

namespace tarmelo::bench {

// CPU time of the calling thread, where the platform tells it.
inline qint64 threadCpuNs() {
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

inline void reportStalls(benchmark::State& state, const StallMonitor& stalls) {
    state.counters["ui_stall_ms"] = stalls.worstMs();
    state.counters["ui_gaps_over_16ms"] = stalls.longGaps();
    state.counters["ui_busy_ms"] = stalls.busiestMs();
}

}  // namespace tarmelo::bench
