// A full editor repaint of a busy 4K map, as a ratio to a bare drawImage of the same screenshot
// into the same widget size at the same view; and wheel zoom steps in the real main window.
#include "editor/array_tool.h"
#include "editor/editor_view.h"
#include "editor/view_transform.h"
#include "host/host_window.h"
#include "render/map_renderer.h"
#include "ui/editor_area.h"
#include "ui/main_view.h"
#include "ui_stall_monitor.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <random>

using namespace tarmelo;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;
const QSize kArea(1600, 900);

class BenchContext : public EditorContext {
public:
    ImageDocument doc;
    QString slotId, shapeId;
    QString toolId = tools::select;
    const ImageDocument* activeImage() const override { return &doc; }
    const MapSettings& effectiveSettings() const override { return doc.settings; }
    QString tool() const override { return toolId; }
    QString selectedSlotId() const override { return slotId; }
    QString selectedLayerId() const override { return {}; }
    QString selectedShapeId() const override { return shapeId; }
    int wandTolerance() const override { return 16; }
    bool aiWand() const override { return false; }
    void selectSlot(const QString& id) override { slotId = id; }
    void selectLayer(const QString&) override {}
    void selectShape(const QString&) override {}
    void changeSlots(const QString&, const SlotListFn& change) override { doc.slots = change(doc.slots); }
    void changeOverlays(const QString&, const LayerListFn& change) override { doc.overlays = change(doc.overlays); }
    void changeShapes(const QString&, const ShapeListFn& change) override { doc.shapes = change(doc.shapes); }
    void deleteSelection() override {}
    void setTool(const QString&) override {}
    QString makeLabel() const override { return slotLabel(doc.settings.slotPrefix, doc.slots.size() + 1); }
    void setBusy(const std::optional<QString>&) override {}
    void showTimedMessage(const QString&, int) override {}
};

// A yard-like screenshot with texture, 500 slots in rows, 30 shapes and 5 picture layers.
ImageDocument busyDocument() {
    ImageDocument doc;
    doc.id = newId();
    doc.width = kWidth;
    doc.height = kHeight;
    doc.bitmap = QImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 rng(7);
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(doc.bitmap.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int g = 70 + int(rng() % 40) + (x / 64 + y / 64) % 2 * 20;
            line[x] = qRgb(g, g + 4, g + 8);
        }
    }
    for (int i = 0; i < 500; ++i) {
        const double x = 200 + (i % 25) * 136, y = 300 + (i / 25) * 88;
        doc.slots.append(Slot{newId(),
                              slotLabel(QStringLiteral("SOLT"), i + 1),
                              {{x, y}, {x + 120, y + 6}, {x + 116, y + 76}, {x - 4, y + 70}},
                              std::nullopt});
    }
    const QString kinds[] = {tools::rect, tools::ellipse, tools::line, tools::arrow};
    for (int i = 0; i < 30; ++i) {
        Shape s;
        s.id = newId();
        s.kind = kinds[i % 4];
        s.x = 100 + (i % 10) * 360;
        s.y = 250 + (i / 10) * 600;
        s.width = 240;
        s.height = 160;
        s.strokeColor = defaultShapeStyle.strokeColor;
        s.strokeWidth = defaultShapeStyle.strokeWidth;
        s.fillColor = defaultShapeStyle.fillColor;
        s.fillOpacity = i % 3 == 0 ? 0.3 : 0;
        doc.shapes.append(s);
    }
    for (int i = 0; i < 5; ++i) {
        Layer l;
        l.id = newId();
        l.name = QStringLiteral("layer %1").arg(i);
        l.bitmap = QImage(256, 256, QImage::Format_ARGB32_Premultiplied);
        l.bitmap.fill(QColor::fromHsv(i * 60, 200, 230, 220));
        l.x = 300 + i * 650;
        l.y = 1500;
        l.width = 300;
        l.height = 300;
        l.strokeWidth = 4;
        l.strokeColor = QStringLiteral("#ffffff");
        doc.overlays.append(l);
    }
    return doc;
}

struct Scene {
    BenchContext ctx;
    std::unique_ptr<EditorView> view;
    QImage target{kArea, QImage::Format_ARGB32_Premultiplied};

    explicit Scene(ImageDocument doc) {
        ctx.doc = std::move(doc);
        view = std::make_unique<EditorView>(ctx, WandSelectFn{});
        view->resize(kArea);
        // The hidden widget's resize (which fits the view) arrives with its first drawing; had a
        // benchmark placed the view before, it would be fitted again.
        repaint();
    }
    // With the background, as a window repaints it: nothing of the last frame shows through.
    void repaint() {
        view->render(&target, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    // Repaints until nothing is made in the background any more (a reduced picture, slots
    // composed at a new scale), as a window does between frames: a steady repaint draws no stand-in.
    void settle() {
        repaint();
        QElapsedTimer clock;
        clock.start();
        while (view->drawingPending() && clock.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            repaint();
        }
    }
};

// Scenes are never destroyed: their widgets must not outlive the application object.
Scene& scene() {
    static Scene& s = *new Scene(busyDocument());
    return s;
}

void send(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The screenshot with only editing marks over it: a selected slot and shape, a 3 × 5 array preview.
Scene& marksScene() {
    static Scene& s = *new Scene([] {
        ImageDocument doc = busyDocument();
        doc.slots = {doc.slots[260]};
        doc.shapes = {doc.shapes[11]};
        doc.overlays.clear();
        doc.settings.showHeader = false;
        return doc;
    }());
    static const bool ready = [] {
        s.ctx.slotId = s.ctx.doc.slots[0].id;
        s.ctx.shapeId = s.ctx.doc.shapes[0].id;
        s.ctx.toolId = tools::array;
        send(s.view.get(), QEvent::MouseButtonPress, QPointF(400, 300), Qt::LeftButton);
        send(s.view.get(), QEvent::MouseMove, QPointF(450, 330), Qt::LeftButton);
        send(s.view.get(), QEvent::MouseButtonRelease, QPointF(450, 330), Qt::NoButton);
        s.ctx.toolId = tools::select;
        return s.view->tool<ArrayTool>(tools::array)->base().has_value();
    }();
    Q_ASSERT(ready);
    return s;
}

ViewTransform viewAt(double scale) {
    if (scale <= 0)
        return fitView(QSizeF(kArea), kWidth, kHeight);
    // Zoomed in on the middle of the yard.
    return {scale, kArea.width() / 2.0 - kWidth / 2.0 * scale, kArea.height() / 2.0 - kHeight / 2.0 * scale};
}

void bareDraw(QImage& target, const QImage& picture, const ViewTransform& v) {
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(v.ox, v.oy, kWidth * v.scale, kHeight * v.scale), picture);
}

// CPU time of the process in milliseconds: the machine is shared, so wall time says little.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Median CPU time of one bare drawImage at `v`, measured in this run.
double baselineMs(const ViewTransform& v) {
    Scene& s = scene();
    std::vector<double> times;
    for (int i = 0; i < 41; ++i) {
        const double start = cpuMs();
        bareDraw(s.target, s.ctx.doc.bitmap, v);
        times.push_back(cpuMs() - start);
    }
    std::nth_element(times.begin(), times.begin() + 20, times.end());
    return times[20];
}

// Reports the CPU time per step and its ratio to the bare picture draw.
template <typename Step>
void measure(benchmark::State& state, const ViewTransform& v, Step step) {
    const double baseline = baselineMs(v);
    double total = 0;
    for (auto _ : state) {
        const double start = cpuMs();
        step();
        total += cpuMs() - start;
    }
    const double perRepaint = total / std::max<int64_t>(1, state.iterations());
    state.counters["cpu_ms"] = perRepaint;
    state.counters["baseline_cpu_ms"] = baseline;
    state.counters["ratio"] = perRepaint / baseline;
}

void BM_BareDrawImage(benchmark::State& state) {
    Scene& s = scene();
    const ViewTransform v = viewAt(state.range(0) / 100.0);
    for (auto _ : state)
        bareDraw(s.target, s.ctx.doc.bitmap, v);
}

void BM_FullRepaint(benchmark::State& state) {
    Scene& s = scene();
    const ViewTransform v = viewAt(state.range(0) / 100.0);
    s.ctx.slotId = s.ctx.doc.slots[260].id;
    s.view->setViewTransform(v);
    s.settle();  // the scaled copy of this zoom level is made once
    measure(state, v, [&] { s.repaint(); });
    // TARMELO_REPAINT_DUMP=folder keeps the last frame, to compare builds pixel by pixel.
    if (const QString folder = qEnvironmentVariable("TARMELO_REPAINT_DUMP"); !folder.isEmpty()) {
        s.target.fill(Qt::transparent);  // the widget leaves its backdrop's margins unpainted
        s.repaint();
        s.target.save(QStringLiteral("%1/repaint-%2.png").arg(folder).arg(state.range(0)));
    }
}

// A pan by whole pixels between repaints, as a drag with the middle button gives: what was drawn
// at this zoom is copied again at the new place.
void BM_PanRepaint(benchmark::State& state) {
    Scene& s = scene();
    const ViewTransform start = viewAt(state.range(0) / 100.0);
    s.view->setViewTransform(start);
    s.settle();
    int i = 0;
    measure(state, start, [&] {
        ViewTransform v = start;
        v.ox += i % 40 - 20;
        v.oy += (i / 40) % 20 - 10;
        ++i;
        s.view->setViewTransform(v);
        s.repaint();
    });
}

// The first repaint at a new zoom, where nothing drawn before fits: alternating between two
// scales, every repaint draws each slot, layer and shape anew (the reduced screenshot included).
void BM_ZoomStepRepaint(benchmark::State& state) {
    Scene& s = scene();
    const ViewTransform fit = viewAt(0);
    const ViewTransform step{fit.scale * 1.12, fit.ox - 20, fit.oy - 10};
    int i = 0;
    measure(state, fit, [&] {
        s.view->setViewTransform(i++ % 2 ? step : fit);
        s.repaint();
    });
    // TARMELO_REPAINT_DUMP=folder keeps a first frame at a zoom and the one after it.
    if (const QString folder = qEnvironmentVariable("TARMELO_REPAINT_DUMP"); !folder.isEmpty()) {
        s.view->setViewTransform(step);
        s.repaint();
        s.view->setViewTransform(fit);
        for (const char* name : {"zoom-first", "zoom-second"}) {
            s.target.fill(Qt::transparent);
            s.repaint();
            s.target.save(QStringLiteral("%1/%2.png").arg(folder, QLatin1String(name)));
        }
    }
}

// The editor's own share of a repaint: the picture with its backdrop and the editing marks.
void BM_PictureAndMarks(benchmark::State& state) {
    Scene& s = marksScene();
    const ViewTransform v = viewAt(state.range(0) / 100.0);
    s.view->setViewTransform(v);
    s.settle();
    measure(state, v, [&] { s.repaint(); });
}

// The renderer's share of a repaint: layers, slots, shapes and banner over nothing.
void BM_MapContentOnly(benchmark::State& state) {
    Scene& s = scene();
    const ViewTransform v = viewAt(state.range(0) / 100.0);
    measure(state, v, [&] {
        QPainter p(&s.target);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(v.ox, v.oy);
        drawMap(p, s.ctx.doc, QImage(), s.ctx.doc.settings, v.scale, [](const QString&) { return QImage(); });
    });
}

// One pointer move of a vertex drag: the controller update and the full repaint it causes.
void BM_VertexDragRepaint(benchmark::State& state) {
    Scene& s = scene();
    const ViewTransform v = viewAt(0);
    s.view->setViewTransform(v);
    const Slot& slot = s.ctx.doc.slots[260];
    s.ctx.slotId = slot.id;
    const QPointF vertex = v.toScreen(slot.points[1]);
    QMouseEvent press(QEvent::MouseButtonPress, vertex, s.view->mapToGlobal(vertex), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(s.view.get(), &press);
    int i = 0;
    measure(state, v, [&] {
        const QPointF pos = vertex + QPointF(i % 20, (i / 20) % 10);
        ++i;
        QMouseEvent move(QEvent::MouseMove, pos, s.view->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(s.view.get(), &move);
        s.repaint();
    });
    QMouseEvent release(QEvent::MouseButtonRelease, vertex, s.view->mapToGlobal(vertex), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(s.view.get(), &release);
}

// Wheel steps on a shown editor, as a user zooms from the fit view into the yard to about
// twice the picture's size and out again, 60 ms apart, each painted before the next. The UI
// thread's longest gap and its busiest CPU between two ticks of a 1 ms timer, next to an idle
// loop of the same length.
void BM_WheelZoomStall(benchmark::State& state) {
    static EditorView& view = []() -> EditorView& {
        Scene& s = scene();
        auto* v = new EditorView(s.ctx, WandSelectFn{});
        v->resize(kArea);
        v->show();
        return *v;
    }();
    const auto wheel = [&](bool in) {
        const QPointF at(kArea.width() * 0.55, kArea.height() * 0.45);
        QWheelEvent e(at, view.mapToGlobal(at), QPoint(), QPoint(0, in ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &e);
    };
    const auto run = [&](int steps, bool act) {
        QElapsedTimer clock;
        for (int i = 0; i < steps; ++i) {
            if (act)
                wheel(i < steps / 2);
            clock.start();
            while (clock.elapsed() < 60)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    double worst = 0, busiest = 0, idleWorst = 0, idleBusiest = 0;
    for (auto _ : state) {
        view.fit();
        run(2, false);
        bench::StallMonitor zoom;
        zoom.start();
        run(28, true);
        zoom.stop();
        bench::StallMonitor idle;
        idle.start();
        run(28, false);
        idle.stop();
        worst = std::max(worst, zoom.worstMs());
        busiest = std::max(busiest, zoom.busiestMs());
        idleWorst = std::max(idleWorst, idle.worstMs());
        idleBusiest = std::max(idleBusiest, idle.busiestMs());
    }
    state.counters["ui_stall_ms"] = worst;
    state.counters["ui_busy_ms"] = busiest;
    state.counters["idle_stall_ms"] = idleWorst;
    state.counters["idle_busy_ms"] = idleBusiest;
}

// The real main window with a 4K screenshot of 500 slots imported, as a user has it.
struct MainWindowScene {
    QTemporaryDir dir;
    WorkspaceController controller;
    HostWindow window{controller};

    MainWindowScene() {
        window.show();
        const QString file = dir.filePath(QStringLiteral("yard.png"));
        scene().ctx.doc.bitmap.save(file);
        QEventLoop loop;
        QObject::connect(&controller, &WorkspaceController::importFinished, &loop, &QEventLoop::quit);
        controller.importImages({file});
        loop.exec();
        const QList<Slot> slots = scene().ctx.doc.slots;
        controller.changeSlots(controller.activeImage()->id, [slots](const QList<Slot>&) { return slots; });
        settle();
    }
    EditorView* editor() const { return window.mainView()->editorArea()->editor(); }
    // Runs the loop until nothing is being made for the editor.
    void settle() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300 || (editor()->drawingPending() && clock.elapsed() < 10000))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

MainWindowScene& mainWindow() {
    static MainWindowScene& s = *new MainWindowScene;
    return s;
}

// Wheel steps in the real main window from the fit view to scale 2 and back, each posted to the
// editor and followed by 80 ms of the event loop. Reports the longest gap of the UI thread's loop
// within one step and its busiest CPU between two ticks, against an idle loop of the same length
// measured in the same run; then, at scale 2, a repaint of the editor that changes nothing, as a
// ratio to a bare drawImage of the screenshot at the same view.
void BM_WheelZoomMainWindow(benchmark::State& state) {
    MainWindowScene& s = mainWindow();
    EditorView* editor = s.editor();
    const QPointF at(editor->width() * 0.55, editor->height() * 0.45);
    constexpr int kStepMs = 80;
    // One step's time of the event loop under `monitor`; the idle baseline runs the same loop.
    const auto runStep = [](bench::StallMonitor& monitor) {
        QElapsedTimer clock;
        clock.start();
        monitor.start();
        while (clock.elapsed() < kStepMs)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        monitor.stop();
    };
    const auto step = [&](bool in, bench::StallMonitor& monitor) {
        QCoreApplication::postEvent(editor,
                                    new QWheelEvent(at, editor->mapToGlobal(at), QPoint(), QPoint(0, in ? 120 : -120),
                                                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
        runStep(monitor);
    };
    double worst = 0, busiest = 0, idleWorst = 0, idleBusiest = 0, repaintMs = 0, bareMs = 0;
    int steps = 0, over50 = 0;
    for (auto _ : state) {
        editor->fit();
        s.settle();
        std::vector<bool> directions;
        for (double scale = editor->viewTransform().scale; scale < 2; scale *= kZoomStep)
            directions.push_back(true);
        const std::size_t in = directions.size();
        directions.insert(directions.end(), in, false);
        for (std::size_t i = 0; i < directions.size(); ++i) {
            bench::StallMonitor zoom;
            step(directions[i], zoom);
            worst = std::max(worst, zoom.worstMs());
            busiest = std::max(busiest, zoom.busiestMs());
            over50 += zoom.worstMs() > 50;
            ++steps;
            // The idle baseline: the same loop with no wheel step.
            bench::StallMonitor idle;
            runStep(idle);
            idleWorst = std::max(idleWorst, idle.worstMs());
            idleBusiest = std::max(idleBusiest, idle.busiestMs());
            if (i + 1 == in) {
                // At scale 2: the steady repaint against a bare drawImage at the same view.
                s.settle();
                editor->repaint();
                const ViewTransform v = editor->viewTransform();
                QImage target(editor->size() * editor->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
                target.setDevicePixelRatio(editor->devicePixelRatio());
                const QImage& picture = s.controller.activeImage()->bitmap;
                double repaint = 0, bare = 0;
                constexpr int kRepaints = 30;
                for (int r = 0; r < kRepaints; ++r) {
                    double start = cpuMs();
                    editor->repaint();
                    repaint += cpuMs() - start;
                    start = cpuMs();
                    QPainter p(&target);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.drawImage(QRectF(v.ox, v.oy, picture.width() * v.scale, picture.height() * v.scale), picture);
                    p.end();
                    bare += cpuMs() - start;
                }
                repaintMs += repaint / kRepaints;
                bareMs += bare / kRepaints;
            }
        }
    }
    state.counters["steps"] = steps;
    state.counters["steps_over_50ms"] = over50;
    state.counters["ui_stall_ms"] = worst;
    state.counters["ui_busy_ms"] = busiest;
    state.counters["idle_stall_ms"] = idleWorst;
    state.counters["idle_busy_ms"] = idleBusiest;
    state.counters["stall_over_idle"] = worst / std::max(1.0, idleWorst);
    state.counters["steady_repaint_cpu_ms"] = repaintMs / state.iterations();
    state.counters["bare_draw_cpu_ms"] = bareMs / state.iterations();
    state.counters["steady_repaint_ratio"] = repaintMs / std::max(1e-9, bareMs);
}

}  // namespace

// Argument: the view scale × 100; 0 is the fit scale.
BENCHMARK(BM_BareDrawImage)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaint)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanRepaint)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomStepRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureAndMarks)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapContentOnly)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexDragRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelZoomStall)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WheelZoomMainWindow)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
