// Saving and opening a project of 20 4K screenshots with 500 slots in the program's main window:
// how long it takes, and the longest time the UI thread was busy meanwhile (a 1 ms timer notes the
// gaps between its ticks) against an idle baseline of the same length. The memory kept after each
// of several opens of the same project. And one undo step on a document of 500 slots, with the 20
// screenshots in the queue.
#include "bench_support.h"
#include "main_window.h"
#include "ui_stall_monitor.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace tarmelo;

namespace {

constexpr int kScreenshots = 20;
constexpr int kSlotsPerScreenshot = 25;

QList<Slot> slotRow(int count) {
    QList<Slot> slots;
    for (int i = 0; i < count; ++i) {
        const double x = 40 + (i % 50) * 70;
        const double y = 300 + (i / 50) * 150;
        slots << Slot{
            newId(), QStringLiteral("SOLT %1").arg(i + 1), {{x, y}, {x + 60, y}, {x + 60, y + 130}, {x, y + 130}}, {}};
    }
    return slots;
}

// The queue every benchmark starts from, imported once.
struct Fixture {
    QTemporaryDir dir;
    QStringList files;
    QString project;
    bool ready = false;

    static Fixture& get() {
        static Fixture fixture;
        return fixture;
    }

    bool fill(WorkspaceController& controller, int slotsOnFirst) {
        QSignalSpy done(&controller, &WorkspaceController::importFinished);
        controller.importImages(files);
        if (!done.wait(300000) || controller.images().size() != kScreenshots)
            return false;
        for (int i = 0; i < kScreenshots; ++i) {
            const int count = i == 0 && slotsOnFirst ? slotsOnFirst : kSlotsPerScreenshot;
            controller.changeSlots(controller.images()[i].id, [count](const QList<Slot>&) { return slotRow(count); });
        }
        return true;
    }

private:
    Fixture() {
        files = bench::writeNoisyScreenshots(QDir(dir.path()), kScreenshots);
        project = dir.filePath(QStringLiteral("bench.tarmelo"));
    }
};

// Opens `project` in the shown window and waits until its pictures are in and the window has
// settled; `stalls`, when given, watches the UI thread meanwhile.
bool openIn(bench::ShownWindow& shown, const QString& project, bench::StallMonitor* stalls) {
    ProjectKeeper& keeper = shown.window.project();
    QSignalSpy opened(&keeper, &ProjectKeeper::opened);
    if (stalls)
        stalls->start();
    keeper.open(project);
    const bool done = opened.wait(300000);
    // What the open sets going after it (thumbnails, the first paint) belongs to it.
    QTest::qWait(300);
    if (stalls)
        stalls->stop();
    return done && shown.controller.images().size() == kScreenshots;
}

void BM_SaveProject20x4K(benchmark::State& state) {
    Fixture& f = Fixture::get();
    WorkspaceController controller;
    ProjectKeeper project(controller);
    if (!f.fill(controller, 0)) {
        state.SkipWithError("import failed");
        return;
    }
    bench::StallMonitor stalls;
    for (auto _ : state) {
        QSignalSpy saved(&project, &ProjectKeeper::saved);
        stalls.start();
        project.saveAs(f.project);
        const bool done = saved.wait(300000);
        stalls.stop();
        if (!done) {
            state.SkipWithError("save failed");
            return;
        }
    }
    bench::reportStalls(state, stalls);
    state.counters["file_mb"] = QFileInfo(f.project).size() / 1e6;
}
BENCHMARK(BM_SaveProject20x4K)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_OpenProject20x4K(benchmark::State& state) {
    Fixture& f = Fixture::get();
    if (!QFileInfo::exists(f.project)) {
        state.SkipWithError("run BM_SaveProject20x4K first");
        return;
    }
    bench::StallMonitor stalls;
    for (auto _ : state) {
        bench::ShownWindow shown;
        if (!openIn(shown, f.project, &stalls)) {
            state.SkipWithError("open failed");
            return;
        }
    }
    bench::reportStallsAgainstIdle(state, stalls);
}
BENCHMARK(BM_OpenProject20x4K)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Resident memory after returning what the allocator holds free, in MB.
double residentMb() {
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / 1e6 : 0;
}

// The same project opened over and over in one window: what each open keeps shows as growth after
// the first (rss_after_open_N, and the growth per open past the first).
void BM_OpenProjectRepeatedly(benchmark::State& state) {
    Fixture& f = Fixture::get();
    if (!QFileInfo::exists(f.project)) {
        state.SkipWithError("run BM_SaveProject20x4K first");
        return;
    }
    constexpr int kOpens = 5;
    for (auto _ : state) {
        bench::ShownWindow shown;
        QList<double> rss;
        for (int i = 0; i < kOpens; ++i) {
            if (!openIn(shown, f.project, nullptr)) {
                state.SkipWithError("open failed");
                return;
            }
            rss << residentMb();
            state.counters[QStringLiteral("rss_after_open_%1").arg(i + 1).toStdString()] = rss.last();
        }
        state.counters["growth_per_open_mb"] = (rss.last() - rss.first()) / (kOpens - 1);
    }
}
BENCHMARK(BM_OpenProjectRepeatedly)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One iteration is an undo and a redo of moving one slot of 500: the time per step is half.
void BM_UndoRedoOn500Slots(benchmark::State& state) {
    Fixture& f = Fixture::get();
    WorkspaceController controller;
    if (!f.fill(controller, 500)) {
        state.SkipWithError("import failed");
        return;
    }
    const QString id = controller.images()[0].id;
    controller.setActiveImage(id);
    controller.changeSlots(id, [](QList<Slot> slots) {
        for (Point& p : slots[250].points)
            p.x += 5;
        return slots;
    });
    for (auto _ : state) {
        controller.undo();
        controller.redo();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UndoRedoOn500Slots)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
