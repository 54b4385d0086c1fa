// The slot list with 500 slots: replacing the whole list and scrolling the column through it, as a
// ratio to a plain text list of the same 500 labels in the same scrolling column.
#include "ui/panels/slot_list_panel.h"
#include "ui/theme.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <functional>

using namespace tarmelo;

namespace {

constexpr int kSlots = 500;

QList<Slot> manySlots() {
    QList<Slot> slots;
    for (int i = 0; i < kSlots; ++i) {
        const double x = (i % 25) * 40.0;
        const double y = (i / 25) * 30.0;
        slots << Slot{newId(), slotLabel(QStringLiteral("SOLT"), i + 1), {{x, y}, {x + 30, y}, {x + 30, y + 20}}, {}};
    }
    return slots;
}

// One rebuild and a scroll from top to bottom in 60-pixel steps, each step painted; milliseconds.
// `steps` counts the painted steps, so both lists are seen to scroll the same distance.
double rebuildAndScroll(QScrollArea& column, const std::function<void()>& rebuild, int& steps) {
    QElapsedTimer clock;
    clock.start();
    rebuild();
    QScrollBar* bar = column.verticalScrollBar();
    // The layouts settle as they would on the next turn of the event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    steps = 0;
    for (int value = 0; value <= bar->maximum(); value += 60, ++steps) {
        bar->setValue(value);
        column.viewport()->repaint();
    }
    bar->setValue(0);
    return clock.nsecsElapsed() / 1e6;
}

QScrollArea* makeColumn(QWidget* content) {
    auto* column = new QScrollArea;
    column->setFixedSize(320, 800);
    column->setWidgetResizable(true);
    column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->setWidget(content);
    column->show();
    // Painting only happens once the window is exposed.
    if (!QTest::qWaitForWindowExposed(column))
        qWarning("the list's window was never exposed; the figures would mean nothing");
    return column;
}

void BM_SlotList500RebuildAndScroll(benchmark::State& state) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("yard.png"));
    QImage(1024, 600, QImage::Format_RGB32).save(picture);
    WorkspaceController controller;
    QSignalSpy imported(&controller, &WorkspaceController::importFinished);
    controller.importImages({picture});
    if (!imported.wait(10000) || !controller.activeImage()) {
        state.SkipWithError("the screenshot was not imported");
        return;
    }

    // Baseline: the same labels as plain text rows.
    QStringListModel labels;
    auto* plain = new QListView;
    plain->setModel(&labels);
    plain->setUniformItemSizes(true);
    plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain->setMinimumHeight(kSlots * 44);
    std::unique_ptr<QScrollArea> baselineColumn(makeColumn(plain));

    auto* panel = new SlotListPanel(controller);
    std::unique_ptr<QScrollArea> panelColumn(makeColumn(panel));

    double baseline = 0;
    double measured = 0;
    int baselineSteps = 0;
    int measuredSteps = 0;
    for (auto _ : state) {
        const QList<Slot> slots = manySlots();
        QStringList text;
        for (const Slot& s : slots)
            text << s.label;
        baseline += rebuildAndScroll(
            *baselineColumn, [&] { labels.setStringList(text); }, baselineSteps);
        measured += rebuildAndScroll(
            *panelColumn,
            [&] { controller.changeSlots(controller.activeId(), [&](const QList<Slot>&) { return slots; }); },
            measuredSteps);
    }
    const double n = std::max<double>(1, state.iterations());
    state.counters["ms"] = measured / n;
    state.counters["baseline_ms"] = baseline / n;
    state.counters["steps"] = measuredSteps;
    state.counters["baseline_steps"] = baselineSteps;
    state.counters["ratio"] = measured / std::max(1e-6, baseline);
}
BENCHMARK(BM_SlotList500RebuildAndScroll)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
