// Saving and opening a project of 20 4K screenshots with 500 slots: how long it takes, and the
// longest time the UI thread was busy meanwhile (a 1 ms timer notes the gaps between its ticks).
// And one undo step on a document of 500 slots, with the 20 screenshots in the queue.
#include "bench_support.h"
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

using namespace tarmelo;

namespace {

// Twenty screenshots with 25 slots each make the 500 slots the save and open benchmarks carry.
constexpr int kScreenshots = 20;
constexpr int kSlotsPerScreenshot = 25;

// Lays out `count` slots as 60 by 130 rectangles, 50 to a row, 70 apart, rows 150 apart from y
// 300; slot 51 starts at (110, 450), and 500 slots fill ten rows.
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

    // One instance for the whole run, so the screenshots are written once and the open benchmark
    // finds the project the save benchmark left.
    static Fixture& get() {
        static Fixture fixture;
        return fixture;
    }

    // Fails if the import takes over 300 seconds or yields other than 20 images; a zero
    // `slotsOnFirst` gives every image 25 slots, otherwise the first image gets that many, e.g.
    // 500.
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
        // A new spy per iteration counts only this save's signal; its wait runs the event loop
        // that lets the monitor's timer tick.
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
    // Every iteration writes the same path, so this is the size of the last save.
    state.counters["file_mb"] = QFileInfo(f.project).size() / 1e6;
}
BENCHMARK(BM_SaveProject20x4K)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_OpenProject20x4K(benchmark::State& state) {
    Fixture& f = Fixture::get();
    // Depends on the file the save benchmark wrote earlier in this process.
    if (!QFileInfo::exists(f.project)) {
        state.SkipWithError("run BM_SaveProject20x4K first");
        return;
    }
    bench::StallMonitor stalls;
    for (auto _ : state) {
        // A fresh controller each iteration, so every open starts from an empty workspace and the
        // image count check means something.
        WorkspaceController controller;
        ProjectKeeper project(controller);
        QSignalSpy opened(&project, &ProjectKeeper::opened);
        stalls.start();
        project.open(f.project);
        const bool done = opened.wait(300000);
        stalls.stop();
        if (!done || controller.images().size() != kScreenshots) {
            state.SkipWithError("open failed");
            return;
        }
    }
    bench::reportStalls(state, stalls);
}
BENCHMARK(BM_OpenProject20x4K)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// One iteration is an undo and a redo of moving one slot of 500: the time per step is half.
void BM_UndoRedoOn500Slots(benchmark::State& state) {
    Fixture& f = Fixture::get();
    WorkspaceController controller;
    if (!f.fill(controller, 500)) {
        state.SkipWithError("import failed");
        return;
    }
    // Moving slot 250 by 5 is the one step the loop undoes and redoes, so the document alternates
    // between two states and the history is never used up.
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
    // Two steps per iteration, so the item rate counts single undo or redo steps.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UndoRedoOn500Slots)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Created before any benchmark runs, since the spies' waits and the monitor's timer run in its
    // event loop.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
