// The AI engine with the test model: pre-processing a 1080p screenshot, one decode and its
// post-processing at 1024 × 576 (with the ratio of the two), a 144-point grid through the engine,
// and the UI thread's longest stall while a picture is embedded.
#include "bench_support.h"
#include "engines/ai_client.h"
#include "engines/ai_engine.h"
#include "engines/ai_model.h"
#include "engines/ai_processing.h"
#include "engines/engine_profiles.h"
#include "engines/read_pixels.h"
#include "engines/vision_client.h"

#include "engines/synthetic_pictures.h"
#include "ui_stall_monitor.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace tarmelo;
using tarmelo::bench::reportStalls;
using tarmelo::bench::StallMonitor;

using tarmelo::bench::runToEnd;

namespace {

const QString kModelFolder = QStringLiteral(TARMELO_TEST_MODEL_DIR "/models/Xenova/slimsam-77-uniform/");

QByteArray modelFile(const QString& name) {
    QFile f(kModelFolder + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no test model at %s (build the test set-up first)", qPrintable(f.fileName()));
    return f.readAll();
}

const ai::ProcessorConfig& processor() {
    static const ai::ProcessorConfig c =
        ai::parseProcessorConfig(modelFile(QStringLiteral("preprocessor_config.json")));
    return c;
}

const QImage& screenshot() {
    static const QImage picture = testing::yardScreenshot(1920, 1080, true);
    return picture;
}

// The engine's files straight from the test model's folder.
AiEngineSetup setup() {
    static QTemporaryDir cache;
    AiEngineSetup s;
    s.readAsset = [](const QString& path) -> std::optional<QByteArray> {
        QFile f(kModelFolder + path.section(QLatin1Char('/'), 4));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    };
    s.cacheFolder = cache.filePath(QStringLiteral("models"));
    return s;
}

void BM_Preprocess1080p(benchmark::State& state) {
    const PixelBuffer pixels = readPixels(screenshot(), 1.0);
    const auto* rgba = reinterpret_cast<const uint8_t*>(pixels.data.constData());
    for (auto _ : state)
        benchmark::DoNotOptimize(ai::preprocess(rgba, pixels.width, pixels.height, processor()));
}

// One click's decode at 1024 × 576: the decoder run, then the post-processing of its three masks.
void BM_DecodeAndPostprocess(benchmark::State& state) {
    AiModel model(modelFile(QStringLiteral("onnx/vision_encoder_quantized.onnx")),
                  modelFile(QStringLiteral("onnx/prompt_encoder_mask_decoder_quantized.onnx")));
    const PixelBuffer pixels = readPixels(screenshot(), 1024.0 / 1920);
    ai::PixelTensor tensor = ai::preprocess(reinterpret_cast<const uint8_t*>(pixels.data.constData()), pixels.width,
                                            pixels.height, processor());
    model.encode(tensor);
    const ai::Size2 out{pixels.height, pixels.width};
    std::vector<uint8_t> mask(size_t(out.width) * size_t(out.height));
    ai::MaskScratch scratch;
    qint64 decodeNs = 0;
    qint64 postNs = 0;
    qint64 postCpuNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const AiModel::Masks masks = model.decode(512, 288);
        decodeNs += clock.nsecsElapsed();
        clock.start();
        const qint64 cpu = bench::threadCpuNs();
        const size_t plane = size_t(masks.low.width) * size_t(masks.low.height);
        for (int k = 0; k < masks.count; ++k)
            benchmark::DoNotOptimize(ai::postprocessMask(masks.logits.data() + size_t(k) * plane, masks.low,
                                                         tensor.field, tensor.resized, out, mask.data(), scratch));
        postCpuNs += bench::threadCpuNs() - cpu;
        postNs += clock.nsecsElapsed();
    }
    // Wall times: the decoder runs on every core, the post-processing on this thread alone (its
    // CPU time shows what it costs when nothing else competes for the core).
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["decoder_ms"] = decodeNs / 1e6 / n;
    state.counters["postprocess_ms"] = postNs / 1e6 / n;
    state.counters["postprocess_cpu_ms"] = postCpuNs / 1e6 / n;
    state.counters["post_to_decoder"] = double(postNs) / double(std::max<qint64>(1, decodeNs));
}

// "segment_grid" with 144 probe points over the whole embedded 1024 × 576 picture, through the
// channel: the test model's discs are spaced so that no point is skipped.
void BM_Grid144(benchmark::State& state) {
    EngineClient channel(aiEngineProfile(QString()), AiClient::engineFactory(setup()));
    const PixelBuffer pixels = readPixels(screenshot(), 1024.0 / 1920);
    runToEnd([&](auto done) {
        EngineMessage embed;
        embed.type = AiEngine::embed;
        embed.data = pixels.data;
        embed.width = pixels.width;
        embed.height = pixels.height;
        channel.request(std::move(embed), [done](const EngineReply<EngineMessage>& r) {
            if (!r.ok())
                qFatal("embed failed: %s", qPrintable(*r.error));
            done();
        });
    });
    EngineMessage grid;
    grid.type = AiEngine::segmentGrid;
    grid.rect = {0, 0, double(pixels.width), double(pixels.height)};
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 12; ++column)
            grid.points.append({(column + 0.5) / 12 * pixels.width, (row + 0.5) / 12 * pixels.height});
    int found = 0;
    for (auto _ : state) {
        runToEnd([&](auto done) {
            channel.request(
                grid,
                [&, done](const EngineReply<EngineMessage>& r) {
                    found = r.ok() ? int(r.value.polygons.size()) : -1;
                    done();
                },
                180000);
        });
    }
    state.counters["polygons"] = found;
}

// A click on a picture not embedded yet: reading the pixels, "embed", "segment" and the outline,
// with the UI thread watched throughout. Argument 1: a fresh client, so the model loads as well.
void BM_ClickUiStall(benchmark::State& state) {
    const bool fresh = state.range(0) != 0;
    VisionClient vision;
    runToEnd([&](auto done) { vision.start([done](const std::optional<QString>&) { done(); }); });
    auto make = [&vision] {
        return std::make_unique<AiClient>(
            vision, [] { return QString(); }, setup());
    };
    std::unique_ptr<AiClient> client = make();
    StallMonitor stalls;
    int vertices = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            client = make();
            state.ResumeTiming();
        }
        stalls.start();
        runToEnd([&](auto done) {
            client->segmentAtPoint(screenshot(), QUuid::createUuid().toString(), {960, 500},
                                   [&, done](const EngineReply<Polygon>& r) {
                                       vertices = r.ok() ? int(r.value.size()) : -1;
                                       done();
                                   });
        });
        stalls.stop();
    }
    state.counters["vertices"] = vertices;
    reportStalls(state, stalls);
}

}  // namespace

BENCHMARK(BM_Preprocess1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndPostprocess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickUiStall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.*.debug=false\ntarmelo.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
