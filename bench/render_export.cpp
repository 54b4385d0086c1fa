// Export speed: rendering a busy 4K map and encoding it, reported apart; the whole export as a
// ratio to a bare PNG encode of the same pixels; zlib levels (time against size) for the PNG
// setting; and a batch of ten 1080p maps with the UI thread's longest stall while it runs.
#include "render/export_flow.h"
#include "render/map_export.h"
#include "render/map_renderer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <random>

using namespace tarmelo;

namespace {

// A yard-like screenshot: asphalt texture with noise, lane markings and a few buildings, so
// PNG sizes resemble real captures rather than flat colour.
QImage yardScreenshot(int w, int h, unsigned seed) {
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int base = 80 + (x * 40 / w) + ((x / 48 + y / 48) % 2) * 10;
            const int g = base + int(rng() % 12);
            line[x] = qRgb(g, g + 3, g + 6);
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(230, 230, 220), std::max(2, w / 800)));
    for (int i = 0; i < 40; ++i)
        p.drawLine(QPointF(w * 0.05 + i * w * 0.022, h * 0.2), QPointF(w * 0.05 + i * w * 0.022, h * 0.8));
    p.fillRect(QRectF(w * 0.7, h * 0.1, w * 0.2, h * 0.25), QColor(150, 110, 90));
    return image;
}

QImage iconPicture(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 140, 230));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8));
    return image;
}

// A busy map: `slots` rotated slots in rows, 20 shapes, 5 layers (two outlined) and the banner.
ImageDocument busyMap(int w, int h, int slots, unsigned seed) {
    ImageDocument doc;
    doc.id = newId();
    doc.fileName = QStringLiteral("yard-%1.png").arg(seed);
    doc.width = w;
    doc.height = h;
    doc.bitmap = yardScreenshot(w, h, seed);
    const double u = w / 1024.0;
    const int perRow = 30;
    for (int i = 0; i < slots; ++i) {
        const double cx = w * 0.06 + (i % perRow) * w * 0.03;
        const double cy = h * 0.2 + (i / perRow) * h * 0.075;
        const double a = 0.2, hw = 10 * u, hh = 22 * u;
        Slot s;
        s.id = newId();
        s.label = slotLabel(QStringLiteral("SOLT"), i + 1);
        for (auto [dx, dy] : {std::pair{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}})
            s.points.append({cx + dx * std::cos(a) - dy * std::sin(a), cy + dx * std::sin(a) + dy * std::cos(a)});
        doc.slots.append(s);
    }
    const QStringList kinds{"rect", "ellipse", "line", "arrow"};
    for (int i = 0; i < 20; ++i) {
        Shape s;
        s.id = newId();
        s.kind = kinds[i % 4];
        s.x = w * 0.05 + i * w * 0.045;
        s.y = h * 0.85;
        s.width = w * 0.04;
        s.height = h * 0.08;
        s.diag = i % 2 ? "trbl" : "tlbr";
        s.strokeColor = defaultShapeStyle.strokeColor;
        s.strokeWidth = defaultShapeStyle.strokeWidth;
        s.fillColor = defaultShapeStyle.fillColor;
        s.fillOpacity = i % 3 == 0 ? 0.4 : 0;
        doc.shapes.append(s);
    }
    for (int i = 0; i < 5; ++i) {
        Layer l;
        l.id = newId();
        l.bitmap = iconPicture(128);
        l.x = w * (0.1 + i * 0.15);
        l.y = h * 0.12;
        l.width = l.height = 64 * u;
        l.opacity = 0.9;
        if (i < 2) {
            l.strokeWidth = 4;
            l.strokeColor = QStringLiteral("#ffffff");
        }
        doc.overlays.append(l);
    }
    return doc;
}

const ImageDocument& map4k() {
    static const ImageDocument doc = busyMap(3840, 2160, 300, 1);
    return doc;
}

const QImage& rendered4k() {
    static const QImage image = renderMapImage(map4k(), map4k().settings);
    return image;
}

void BM_Render4K(benchmark::State& state) {
    const ImageDocument& doc = map4k();
    for (auto _ : state)
        benchmark::DoNotOptimize(renderMapImage(doc, doc.settings));
}
BENCHMARK(BM_Render4K)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EncodePng4K(benchmark::State& state) {
    const QImage& image = rendered4k();
    QByteArray png;
    for (auto _ : state)
        benchmark::DoNotOptimize(png = encodePng(image));
    state.counters["bytes"] = double(png.size());
}
BENCHMARK(BM_EncodePng4K)->Unit(benchmark::kMillisecond)->Iterations(3);

// CPU time of the process in milliseconds, every thread's and the kernel's on its behalf (page
// faults): on a shared machine, wall time says more about the neighbours.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The whole export against a bare encode of the same pixels, timed in the same iterations, by the
// clock and by the process's CPU time.
void BM_ExportOverBareEncode4K(benchmark::State& state) {
    const ImageDocument& doc = map4k();
    const QImage& image = rendered4k();
    double exportMs = 0, encodeMs = 0, exportCpu = 0, encodeCpu = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        double cpu = cpuMs();
        benchmark::DoNotOptimize(renderMapPng(doc, doc.settings));
        exportMs += t.nsecsElapsed() / 1e6;
        exportCpu += cpuMs() - cpu;
        t.restart();
        cpu = cpuMs();
        benchmark::DoNotOptimize(encodePng(image));
        encodeMs += t.nsecsElapsed() / 1e6;
        encodeCpu += cpuMs() - cpu;
    }
    state.counters["export_ms"] = exportMs / state.iterations();
    state.counters["bare_encode_ms"] = encodeMs / state.iterations();
    state.counters["export_over_encode"] = exportMs / encodeMs;
    state.counters["export_cpu_ms"] = exportCpu / state.iterations();
    state.counters["bare_encode_cpu_ms"] = encodeCpu / state.iterations();
    state.counters["export_over_encode_cpu"] = exportCpu / encodeCpu;
}
BENCHMARK(BM_ExportOverBareEncode4K)->Unit(benchmark::kMillisecond)->Iterations(3);

// The slots of the busy 4K map with labels fitted to their slots, against full-size labels drawn
// in the same iterations: fitting is one more pass over each slot's edges.
void BM_FittedLabelsOverFullSize4K(benchmark::State& state) {
    const ImageDocument& doc = map4k();
    MapSettings fitted = doc.settings, full = doc.settings;
    fitted.labelFit = true;
    full.labelFit = false;
    QImage surface(doc.width, doc.height, QImage::Format_ARGB32_Premultiplied);
    double fittedMs = 0, fullMs = 0;
    for (auto _ : state) {
        for (const auto& [settings, total] : {std::pair{&fitted, &fittedMs}, std::pair{&full, &fullMs}}) {
            surface.fill(Qt::transparent);
            QElapsedTimer t;
            t.start();
            QPainter p(&surface);
            drawSlots(p, doc.slots, *settings, doc.width, 1);
            p.end();
            *total += t.nsecsElapsed() / 1e6;
        }
    }
    state.counters["fitted_ms"] = fittedMs / state.iterations();
    state.counters["full_size_ms"] = fullMs / state.iterations();
    state.counters["fitted_over_full_size"] = fittedMs / fullMs;
}
BENCHMARK(BM_FittedLabelsOverFullSize4K)->Unit(benchmark::kMillisecond)->Iterations(5);

// zlib levels: time and size, each as a ratio to the default level 6 measured in the same run.
void BM_PngLevels4K(benchmark::State& state) {
    const QImage& image = rendered4k();
    const int level = int(state.range(0));
    double levelMs = 0, defaultMs = 0;
    qsizetype levelBytes = 0, defaultBytes = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        levelBytes = encodePng(image, level).size();
        levelMs += t.nsecsElapsed() / 1e6;
        t.restart();
        defaultBytes = encodePng(image, 6).size();
        defaultMs += t.nsecsElapsed() / 1e6;
    }
    state.counters["level_ms"] = levelMs / state.iterations();
    state.counters["bytes"] = double(levelBytes);
    state.counters["time_vs_default"] = levelMs / defaultMs;
    state.counters["size_vs_default"] = double(levelBytes) / double(defaultBytes);
}
BENCHMARK(BM_PngLevels4K)->DenseRange(1, 9)->Unit(benchmark::kMillisecond)->Iterations(1);

// The longest gap between the ticks of a 1 ms timer on this thread while `work` runs the loop.
template <typename Work>
double longestStall(Work&& work) {
    QEventLoop loop;
    QElapsedTimer sinceTick;
    double stall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    work(loop);
    loop.exec();
    return std::max(stall, sinceTick.nsecsElapsed() / 1e6);
}

// Resets the process's peak resident size (Linux), so a later peakRssMb() covers what follows.
void resetPeakRss() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double peakRssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Maps through the batch flow while the UI thread runs a 1 ms timer; the longest gap between its
// ticks is the longest stall, next to the longest gap of an idle loop of the same length (what
// the machine itself costs). Baseline for the time: the same maps rendered and encoded one after
// another on one thread. Argument: the flow's workers, 0 for one per core.
void runBatch(benchmark::State& state, const QList<ImageDocument>& docs) {
    double batchMs = 0, serialMs = 0, worstStall = 0, idleStall = 0, peak = 0;
    for (auto _ : state) {
        ExportFlow flow;
        if (state.range(0) > 0)
            flow.setWorkerCount(int(state.range(0)));
        flow.setSaveFile([](QByteArray data, QString name, std::function<void(const SaveOutcome&)> done) {
            benchmark::DoNotOptimize(data.size());
            done(SaveOutcome::saved(name));
        });
        resetPeakRss();
        const double before = peakRssMb();
        QElapsedTimer total;
        total.start();
        worstStall = std::max(worstStall, longestStall([&](QEventLoop& loop) {
                                  QObject::connect(&flow, &ExportFlow::batchFinished, &loop, &QEventLoop::quit);
                                  flow.exportBatch(docs, QStringLiteral("BENCH"));
                              }));
        const double ms = total.nsecsElapsed() / 1e6;
        peak = std::max(peak, peakRssMb() - before);
        batchMs += ms;
        idleStall = std::max(
            idleStall, longestStall([&](QEventLoop& loop) { QTimer::singleShot(int(ms), &loop, &QEventLoop::quit); }));

        QElapsedTimer serial;
        serial.start();
        for (const ImageDocument& doc : docs)
            benchmark::DoNotOptimize(renderMapPng(doc, doc.settings));
        serialMs += serial.nsecsElapsed() / 1e6;
    }
    state.counters["batch_ms"] = batchMs / state.iterations();
    state.counters["serial_ms"] = serialMs / state.iterations();
    state.counters["batch_over_serial"] = batchMs / serialMs;
    state.counters["longest_stall_ms"] = worstStall;
    state.counters["idle_longest_stall_ms"] = idleStall;
    state.counters["peak_rss_growth_mb"] = peak;
}

void BM_Batch10x1080p(benchmark::State& state) {
    QList<ImageDocument> docs;
    for (unsigned i = 0; i < 10; ++i)
        docs.append(busyMap(1920, 1080, 120, 10 + i));
    runBatch(state, docs);
}
BENCHMARK(BM_Batch10x1080p)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

// Six busy 4K maps; peak_rss_growth_mb shows the bound on pictures held at once.
void BM_Batch6x4K(benchmark::State& state) {
    QList<ImageDocument> docs;
    for (unsigned i = 0; i < 6; ++i)
        docs.append(busyMap(3840, 2160, 300, 30 + i));
    runBatch(state, docs);
}
BENCHMARK(BM_Batch6x4K)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
