// The logo dialog scrolled through all 229 tiles at a steady pace, from a cold start (every
// logo still to be read) and again with every thumbnail made: the UI thread's longest stall in
// each, as the largest gap between the ticks of a 1 ms heartbeat timer. The gap is taken twice:
// in wall-clock time, and in the UI thread's own CPU time, which a busy machine that takes the
// thread off its core does not inflate. For scale, the time one logo takes to decode and reduce,
// which is what a tile would cost the UI thread if it did that work itself, and the time the
// dialog takes to open.
#include "core/background.h"
#include "render/asset_images.h"
#include "ui/main_view.h"
#include "ui/panels/logo_picker_dialog.h"
#include "ui/panels/logo_picker_model.h"
#include "ui/panels/logo_thumbnails.h"
#include "ui/panels/map_settings_panel.h"
#include "ui/theme.h"
#include "workspace/company_logos.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace tarmelo;

namespace {

constexpr int kScrollStep = 40;  // pixels, about a wheel notch
constexpr int kFrameMs = 16;     // one step per frame

struct Run {
    double longestStallMs = 0;
    double longestBusyMs = 0;
    int steps = 0;
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Scrolls from the top to the bottom, one step a frame, then waits for the thumbnails still being
// made; the heartbeat records the longest time the event loop was away.
Run scrollThrough(QListView& grid) {
    QScrollBar* bar = grid.verticalScrollBar();
    bar->setValue(0);
    QApplication::processEvents();
    Run run;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = clock.nsecsElapsed();
    double lastCpu = threadCpuMs();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        run.longestStallMs = std::max(run.longestStallMs, (now - lastBeat) / 1e6);
        run.longestBusyMs = std::max(run.longestBusyMs, cpu - lastCpu);
        lastBeat = now;
        lastCpu = cpu;
    });
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    frame.setInterval(kFrameMs);
    QObject::connect(&frame, &QTimer::timeout, [&] {
        if (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + kScrollStep);
            ++run.steps;
            return;
        }
        // At the bottom: carry on beating until the pool has delivered every thumbnail.
        if (backgroundPool()->activeThreadCount() == 0)
            loop.quit();
    });
    heartbeat.start();
    frame.start();
    loop.exec();
    // The last deliveries and their repaint.
    QApplication::processEvents();
    return run;
}

void BM_LogoGridScroll(benchmark::State& state) {
    // The real window: the dialog's backdrop blurs all of it, and a scroll repaints through it.
    WorkspaceController controller;
    ProjectKeeper project(controller);
    MainView window(controller, project);
    window.resize(1280, 820);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window was never exposed; the figures would mean nothing");
        return;
    }
    LogoPickerDialog* dialog = window.mapSettingsPanel()->logoPicker();
    // Opening pictures and blurs the whole window once.
    QElapsedTimer opening;
    opening.start();
    dialog->openPicker();
    const double openMs = opening.nsecsElapsed() / 1e6;
    QListView& grid = *dialog->grid();
    LogoThumbnails& thumbnails = LogoThumbnails::instance();

    double cold = 0, warm = 0, coldBusy = 0, warmBusy = 0;
    int steps = 0, loads = 0;
    for (auto _ : state) {
        thumbnails.clear();
        const int before = thumbnails.loadsStarted();
        const Run first = scrollThrough(grid);
        loads = thumbnails.loadsStarted() - before;
        const Run second = scrollThrough(grid);
        cold = std::max(cold, first.longestStallMs);
        warm = std::max(warm, second.longestStallMs);
        coldBusy = std::max(coldBusy, first.longestBusyMs);
        warmBusy = std::max(warmBusy, second.longestBusyMs);
        steps = first.steps;
    }
    state.counters["cold_max_stall_ms"] = cold;
    state.counters["warm_max_stall_ms"] = warm;
    state.counters["cold_max_busy_ms"] = coldBusy;
    state.counters["warm_max_busy_ms"] = warmBusy;
    state.counters["steps"] = steps;
    state.counters["loads"] = loads;

    // What a tile would cost the UI thread if it decoded its own logo.
    QElapsedTimer clock;
    clock.start();
    const QList<CompanyLogo>& logos = companyLogos();
    for (const CompanyLogo& logo : logos)
        benchmark::DoNotOptimize(
            loadImageNow(logo.file).scaled(LogoThumbnails::kBox, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    state.counters["open_ms"] = openMs;
    state.counters["decode_one_ms"] = clock.nsecsElapsed() / 1e6 / logos.size();
}
BENCHMARK(BM_LogoGridScroll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
