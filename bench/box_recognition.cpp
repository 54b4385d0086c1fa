// Box recognition without the AI model, on the vision engine: a 144-point grid over a 4K painted
// yard through the channel, the client's own grid over a row of bays with the UI thread watched,
// and what boxes over 40 generated yards find, against the truth and against one wand click per
// bay.
#include "bench_support.h"
#include "engines/engine_profiles.h"
#include "engines/read_pixels.h"
#include "engines/vision_algorithms.h"
#include "engines/vision_client.h"
#include "engines/vision_engine.h"
#include "engines/wand_grid.h"

#include "engines/synthetic_yards.h"
#include "engines/yard_generator.h"
#include "ui_stall_monitor.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>

using namespace tarmelo;
using tarmelo::bench::reportStalls;
using tarmelo::bench::StallMonitor;

using tarmelo::bench::runToEnd;

namespace {

const testing::PaintedYard& yard4k() {
    static const testing::PaintedYard yard = testing::paintedYard({3840, 2160, QColor(232, 232, 226), -5, 0.0375, 9});
    return yard;
}

// "wand_grid" with 12 × 12 probe points over a box holding both rows of bays and the asphalt
// between them: more points than the client ever lays, most of them on open ground.
void BM_WandGrid144On4K(benchmark::State& state) {
    const testing::PaintedYard& yard = yard4k();
    EngineClient channel(visionEngineProfile(), [] { return std::make_unique<VisionEngine>(); });
    const PixelBuffer pixels = readPixels(yard.picture, 1.0);
    const QRectF box(0.2 * 3840, 0.15 * 2160, 0.6 * 3840, 0.65 * 2160);
    EngineMessage grid;
    grid.type = VisionEngine::wandGrid;
    grid.width = pixels.width;
    grid.height = pixels.height;
    grid.tolerance = 16;
    grid.rect = {box.left(), box.top(), box.right(), box.bottom()};
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 12; ++column)
            grid.points.append(
                {box.left() + (column + 0.5) / 12 * box.width(), box.top() + (row + 0.5) / 12 * box.height()});
    int found = 0;
    for (auto _ : state) {
        EngineMessage request = grid;
        request.data = pixels.data;  // shared bytes: the engine only reads them
        runToEnd([&](auto done) {
            channel.request(
                std::move(request),
                [&, done](const EngineReply<EngineMessage>& r) {
                    found = r.ok() ? int(r.value.polygons.size()) : -1;
                    done();
                },
                180000);
        });
    }
    state.counters["polygons"] = found;
}

// What the region tool runs without AI: reading the 4K pixels, the client's probe grid over the
// row of eight bays, and the engine's answer.
void BM_ClassicRegionOnARow4K(benchmark::State& state) {
    const testing::PaintedYard& yard = yard4k();
    VisionClient vision;
    runToEnd([&](auto done) { vision.start([done](const std::optional<QString>&) { done(); }); });
    StallMonitor stalls;
    int found = 0;
    for (auto _ : state) {
        stalls.start();
        runToEnd([&](auto done) {
            vision.wandGrid(yard.picture, yard.emptyRowBox, 16, [&, done](const EngineReply<BoxSlots>& r) {
                found = r.ok() ? int(r.value.polygons.size()) : -1;
                done();
            });
        });
        stalls.stop();
    }
    state.counters["polygons"] = found;
    reportStalls(state, stalls);
}

// The classic grid on one box, as the vision engine runs it: the client's probe points.
grid::GridResult classicBox(const PixelBuffer& pixels, const QRectF& box, double tolerance) {
    const double scale = grid::aiInputScale(pixels.width, pixels.height);
    const auto probes = grid::probeGrid(box.x(), box.y(), box.width(), box.height(), scale);
    if (!probes)
        return {};
    QList<Point> points;
    for (const Point& p : probes->points)
        points.append({p.x / scale, p.y / scale});
    return vision::wandGrid(reinterpret_cast<const uchar*>(pixels.data.constData()), pixels.width, pixels.height,
                            points, {box.left(), box.top(), box.right(), box.bottom()}, tolerance);
}

struct Figures {
    testing::YardScore sum;
    int slots = 0;
    int bays = 0;
    double boxSeconds = 0;
    double clickSeconds = 0;
    // Every slot's corners in the order found, hashed (FNV-1a): a change of speed must leave it
    // as it was.
    quint64 digest = 14695981039346656037ull;
    void hash(const QList<Polygon>& polygons) {
        const auto mix = [this](qint64 v) {
            for (int i = 0; i < 8; ++i, v >>= 8) {
                digest ^= quint64(v & 0xff);
                digest *= 1099511628211ull;
            }
        };
        mix(polygons.size());
        for (const Polygon& polygon : polygons) {
            mix(polygon.size());
            for (const Point& p : polygon) {
                mix(qint64(std::llround(p.x * 16)));
                mix(qint64(std::llround(p.y * 16)));
            }
        }
    }
    void add(const testing::YardScore& s) {
        sum.emptyBays += s.emptyBays;
        sum.emptyFound += s.emptyFound;
        sum.occupiedBays += s.occupiedBays;
        sum.occupiedFound += s.occupiedFound;
        sum.extras += s.extras;
        sum.yardSized += s.yardSized;
        sum.rows += s.rows;
        sum.rowsInOrder += s.rowsInOrder;
    }
    void print(const char* what) const {
        const auto share = [](int a, int b) { return b ? 100.0 * a / b : 100.0; };
        std::printf(
            "%-16s empty %4d/%4d (%.1f %%)  occupied %4d/%4d (%.1f %%)  extras %3d (%.1f %% of bays)  "
            "yard-sized %d  rows in order %d/%d  time %.2f× one click per bay (%.2f s ÷ %.2f s)  slots %016llx\n",
            what, sum.emptyFound, sum.emptyBays, share(sum.emptyFound, sum.emptyBays), sum.occupiedFound,
            sum.occupiedBays, share(sum.occupiedFound, sum.occupiedBays), sum.extras,
            share(sum.extras, sum.emptyBays + sum.occupiedBays), sum.yardSized, sum.rowsInOrder, sum.rows,
            clickSeconds > 0 ? boxSeconds / clickSeconds : 0.0, boxSeconds, clickSeconds,
            static_cast<unsigned long long>(digest));
    }
};

// Over 40 seeded yards at the default tolerance, painted all round and then open towards the
// lanes: a box around each yard and a box around each row, scored against the yard's truth, and
// timed against a wand click in every bay the box holds.
void BM_BoxFiguresOver40Yards(benchmark::State& state) {
    // Processor time of the whole process, so that other work on the machine does not count and
    // any threads OpenCV uses do.
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    };
    const auto seconds = [&now](double since) { return now() - since; };
    // The yards as they are, then the same yards with every row painted on three sides, open
    // towards the lane.
    Figures wholeYards[2];
    Figures rowBoxes[2];
    for (auto _ : state) {
        for (int open = 0; open < 2; ++open) {
            wholeYards[open] = {};
            rowBoxes[open] = {};
            testing::YardOptions options;
            options.openEnded = open;
            for (quint32 seed = 1; seed <= 40; ++seed) {
                const testing::GeneratedYard yard = testing::generatedYard(seed, options);
                const PixelBuffer pixels = readPixels(yard.picture, 1.0);
                const auto* rgba = reinterpret_cast<const uchar*>(pixels.data.constData());
                // One wand click at the centre of every bay: what boxing saves the user.
                QList<double> clickTime;
                for (const testing::YardBay& bay : yard.bays) {
                    const QPointF c = bay.inside.boundingRect().center();
                    const double start = now();
                    benchmark::DoNotOptimize(vision::wandRegion(rgba, pixels.width, pixels.height, {c.x(), c.y()}, 16));
                    clickTime.append(seconds(start));
                }
                const auto clicksIn = [&](const QRectF& box) {
                    double t = 0;
                    for (qsizetype b = 0; b < yard.bays.size(); ++b)
                        t += box.contains(yard.bays[b].inside.boundingRect().center()) ? clickTime[b] : 0;
                    return t;
                };
                const auto run = [&](Figures& figures, const QRectF& box) {
                    const double start = now();
                    const grid::GridResult found = classicBox(pixels, box, 16);
                    figures.boxSeconds += seconds(start);
                    figures.clickSeconds += clicksIn(box);
                    figures.add(testing::scoreBox(yard, box, found.polygons));
                    figures.hash(found.polygons);
                };
                for (const QRectF& box : yard.yardBoxes)
                    run(wholeYards[open], box);
                for (const testing::YardRow& row : yard.rows)
                    run(rowBoxes[open], row.box);
            }
        }
    }
    wholeYards[0].print("whole-yard boxes");
    rowBoxes[0].print("row boxes");
    wholeYards[1].print("open bays, yards");
    rowBoxes[1].print("open bays, rows");
    const auto share = [](int a, int b) { return b ? double(a) / b : 1.0; };
    for (const auto& [name, f] : {std::pair{"yard", &wholeYards[0]}, std::pair{"row", &rowBoxes[0]},
                                  std::pair{"open_yard", &wholeYards[1]}, std::pair{"open_row", &rowBoxes[1]}}) {
        const std::string n(name);
        state.counters[n + "_empty_found"] = share(f->sum.emptyFound, f->sum.emptyBays);
        state.counters[n + "_occupied_found"] = share(f->sum.occupiedFound, f->sum.occupiedBays);
        state.counters[n + "_extras"] = share(f->sum.extras, f->sum.emptyBays + f->sum.occupiedBays);
        state.counters[n + "_yard_sized"] = f->sum.yardSized;
        state.counters[n + "_rows_in_order"] = share(f->sum.rowsInOrder, f->sum.rows);
        state.counters[n + "_time_ratio"] = f->clickSeconds > 0 ? f->boxSeconds / f->clickSeconds : 0;
    }
}

}  // namespace

BENCHMARK(BM_WandGrid144On4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassicRegionOnARow4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFiguresOver40Yards)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.*.debug=false\ntarmelo.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
