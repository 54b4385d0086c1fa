#pragma once

// The UI thread's responsiveness while background work runs, for the benchmarks that promise it.

#include <QElapsedTimer>
#include <QEventLoop>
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
        m_startCpu = m_lastCpu;
        m_timer.start();
    }
    void stop() {
        tick();
        m_timer.stop();
        m_cpu += m_lastCpu - m_startCpu;
        m_wall += m_clock.nsecsElapsed();
    }
    double worstMs() const { return m_worst / 1e6; }
    double busiestMs() const { return m_busiest / 1e6; }
    // Gaps over one frame (16 ms), counted across all runs.
    int longGaps() const { return m_longGaps; }
    // The UI thread's CPU time and the wall time, summed over all runs.
    double cpuMs() const { return m_cpu / 1e6; }
    double wallMs() const { return m_wall / 1e6; }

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
    qint64 m_startCpu = 0;
    qint64 m_cpu = 0;
    qint64 m_wall = 0;
    int m_longGaps = 0;
};

inline void reportStalls(benchmark::State& state, const StallMonitor& stalls) {
    state.counters["ui_stall_ms"] = stalls.worstMs();
    state.counters["ui_gaps_over_16ms"] = stalls.longGaps();
    state.counters["ui_busy_ms"] = stalls.busiestMs();
}

// The same monitor over an idle event loop for `ms`: what the machine's own scheduling and the
// timer cost, the baseline a measured stall is compared with.
inline void idleBaseline(StallMonitor& idle, double ms) {
    QEventLoop loop;
    idle.start();
    QTimer::singleShot(std::max(1, int(ms)), &loop, &QEventLoop::quit);
    loop.exec();
    idle.stop();
}

// The stall counters and the UI thread's CPU of `stalls`, each beside an idle baseline of the same
// wall time measured now, with the ratios.
inline void reportStallsAgainstIdle(benchmark::State& state, const StallMonitor& stalls) {
    reportStalls(state, stalls);
    StallMonitor idle;
    idleBaseline(idle, stalls.wallMs());
    state.counters["ui_cpu_ms"] = stalls.cpuMs();
    state.counters["idle_stall_ms"] = idle.worstMs();
    state.counters["idle_cpu_ms"] = idle.cpuMs();
    state.counters["stall_over_idle"] = stalls.worstMs() / std::max(1e-3, idle.worstMs());
    state.counters["cpu_over_idle"] = stalls.cpuMs() / std::max(1e-3, idle.cpuMs());
}

}  // namespace tarmelo::bench
