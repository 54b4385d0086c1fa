// The AI engine with the test model, end to end through its client: local mode from the assets
// folder beside this program, remote mode from a real HTTP server on loopback, and the failures a
// model source can cause.
#include "core/asset_store.h"
#include "engines/ai_client.h"
#include "engines/ai_engine.h"
#include "engines/vision_client.h"

#include "engines/loopback_http_server.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <memory>

using namespace tarmelo;
using namespace tarmelo::testing;

namespace {

// Ends with a slash, so file names relative to the model are appended directly.
const QString kModelFolder = QStringLiteral(TARMELO_TEST_MODEL_DIR "/models/Xenova/slimsam-77-uniform/");
// The path under the base URL at which remote mode fetches the model files, as the request checks
// below expect.
const QString kProxyPath = QStringLiteral("/api/model-proxy/Xenova/slimsam-77-uniform/resolve/main/");
const QString kDecoderFile = QStringLiteral("onnx/prompt_encoder_mask_decoder_quantized.onnx");
const QString kEncoderFile = QStringLiteral("onnx/vision_encoder_quantized.onnx");

// What the engines of one test were sent, across every engine the client started.
struct Journal {
    // add() is called from the engines and taken() from the test, so both hold this lock.
    QMutex lock;
    QStringList types;
    // One-shot: handle() clears it with exchange(false), so only the first segment after it is set
    // reports a fault.
    std::atomic<bool> failAfterSegment = false;  // the engine reports a fault of its own after its next "segment"

    void add(const QString& type) {
        QMutexLocker hold(&lock);
        types << type;
    }
    QStringList taken() {
        QMutexLocker hold(&lock);
        // Hands back what was recorded and empties the list, so each comparison sees only the
        // messages since the previous call.
        return std::exchange(types, {});
    }
};

// The real engine, recording what it is sent.
class RecordingAiEngine : public AiEngine {
public:
    RecordingAiEngine(AiEngineSetup setup, std::shared_ptr<Journal> journal)
        : AiEngine(std::move(setup)), m_journal(std::move(journal)) {}

protected:
    // The type is copied first because the message is moved into the base handler.
    void handle(EngineMessage message) override {
        const QString type = message.type;
        m_journal->add(type);
        AiEngine::handle(std::move(message));
        // The fault comes after the real segment was handled, so that operation still succeeds and
        // only the engine afterwards is broken.
        if (type == AiEngine::segment && m_journal->failAfterSegment.exchange(false))
            reportWorkerError(QStringLiteral("injected"));
    }

private:
    std::shared_ptr<Journal> m_journal;
};

// Bytes of a test model file, used to build damaged bodies and to compare sizes and cached
// contents.
QByteArray modelFile(const QString& name) {
    QFile f(kModelFolder + name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QImage picture(int w, int h, QColor colour = QColor(90, 94, 100)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

template <typename T>
struct Outcome {
    // Counts how often the callback ran, so tests can check that an answer came exactly once and
    // whether it came before the call returned.
    int calls = 0;
    EngineReply<T> reply;
};

template <typename T>
std::function<void(EngineReply<T>)> into(const std::shared_ptr<Outcome<T>>& target) {
    // The callback shares ownership of the outcome, so it stays valid whatever happens to the
    // test's local pointer.
    return [target](EngineReply<T> r) {
        ++target->calls;
        target->reply = std::move(r);
    };
}

}  // namespace

class TestAiClient : public QObject {
    Q_OBJECT

    QTemporaryDir m_cache;
    std::shared_ptr<Journal> m_journal;
    LoopbackHttpServer* m_server = nullptr;
    VisionClient* m_vision = nullptr;
    // Read by the client's lambda on each call, so changes made before the client asks for it take
    // effect.
    QString m_baseUrl;

    // A client whose engines read assets through `reader` and the cache folder of this test.
    std::unique_ptr<AiClient> client(AssetReader reader) {
        // Each test's engines cache downloads in the models folder of the temporary directory that
        // init() empties.
        AiEngineSetup setup{std::move(reader), m_cache.filePath(QStringLiteral("models"))};
        auto journal = m_journal;
        // The factory runs for every engine the client starts; all of them share this test's
        // journal.
        return std::make_unique<AiClient>(
            *m_vision, [this] { return m_baseUrl; },
            [setup, journal] { return std::make_unique<RecordingAiEngine>(setup, journal); },
            EngineLimits{60000, 60000});
    }

    // A reader that finds no asset, so the client cannot use a local model.
    static AssetReader noAssets() {
        return [](const QString&) { return std::optional<QByteArray>(); };
    }

    template <typename T>
    static EngineReply<T> await(const std::shared_ptr<Outcome<T>>& o) {
        // Processes events for up to 90 seconds while waiting; on a timeout it records a failure
        // and returns a failure reply so the caller can go on.
        if (!QTest::qWaitFor([&] { return o->calls > 0; }, 90000)) {
            QTest::qFail("no answer in time", __FILE__, __LINE__);
            return EngineReply<T>::failure(QStringLiteral("no answer"));
        }
        return o->reply;
    }

    EngineReply<Polygon> clickAt(AiClient& ai, const QImage& image, const QString& doc, Point p) {
        auto o = std::make_shared<Outcome<Polygon>>();
        ai.segmentAtPoint(image, doc, p, into(o));
        return await(o);
    }

    void serveModel() { m_server->serveFolder(kProxyPath, kModelFolder); }

    // Top-level file names only; hidden files are not listed here.
    QStringList cacheEntries() const {
        return QDir(m_cache.filePath(QStringLiteral("models"))).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    // The outline of the test model's middle disc (radius 40 at the AI input scale) around `at`.
    static void verifyDisc(const Polygon& polygon, Point at, double radius) {
        // At least eight vertices, each within 10 % of the expected radius from the click.
        QVERIFY2(polygon.size() >= 8, qPrintable(QString::number(polygon.size())));
        for (const Point& p : polygon) {
            const double r = std::hypot(p.x - at.x, p.y - at.y);
            QVERIFY2(std::abs(r - radius) < 0.1 * radius,
                     qPrintable(QStringLiteral("vertex %1,%2 at %3 from the click").arg(p.x).arg(p.y).arg(r)));
        }
    }

private Q_SLOTS:
    // Keeps engine debug logging out of the test output.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.engines.debug=false")); }

    // Every test starts with an empty cache, a fresh journal, a new server on its own port and a
    // new vision client.
    void init() {
        QVERIFY(m_cache.isValid());
        QDir(m_cache.path()).removeRecursively();
        QDir().mkpath(m_cache.path());
        m_journal = std::make_shared<Journal>();
        m_server = new LoopbackHttpServer(this);
        QVERIFY(m_server->listen());
        m_baseUrl = m_server->baseUrl();
        m_vision = new VisionClient(this);
    }

    void cleanup() {
        delete m_vision;
        delete m_server;
    }

    // Local mode: with the model among the program's assets, nothing is fetched from the server.
    void localModelBesideTheProgram() {
        // The program's own asset lookup: the build put the test model into assets/ beside us.
        const AssetStore assets = programAssets();
        auto ai = client([assets](const QString& path) { return assets.file(path); });
        const auto reply = clickAt(*ai, picture(1920, 1080), QStringLiteral("doc"), {960, 540});
        QVERIFY2(reply.ok(), qPrintable(reply.error.value_or(QString())));
        // 40 pixels at the AI input scale of 1024/1920.
        verifyDisc(reply.value, {960, 540}, 75);
        // One engine start, one embedding, one segmentation.
        QCOMPARE(m_journal->taken(), (QStringList{QStringLiteral("init"), AiEngine::embed, AiEngine::segment}));
        QVERIFY(m_server->requests().isEmpty());
        QCOMPARE(cacheEntries().size(), 4);  // every file read is cached under its path
    }

    void remoteModelThroughTheProxy_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("base without a slash") << QString();
        QTest::newRow("base with a slash") << QStringLiteral("/");
    }
    void remoteModelThroughTheProxy() {
        QFETCH(QString, suffix);
        // Both forms of the base address must lead to the same proxy paths checked below.
        m_baseUrl += suffix;
        serveModel();
        auto ai = client(noAssets());
        const QImage first = picture(1920, 1080);
        const QImage second = picture(800, 600);

        auto reply = clickAt(*ai, first, QStringLiteral("first"), {400, 300});
        QVERIFY2(reply.ok(), qPrintable(reply.error.value_or(QString())));
        verifyDisc(reply.value, {400, 300}, 75);
        QCOMPARE(m_journal->taken(), (QStringList{QStringLiteral("init"), AiEngine::embed, AiEngine::segment}));
        QStringList files = m_server->requests();
        // Sorted because the files may be requested in any order.
        files.sort();
        QCOMPARE(files,
                 (QStringList{kProxyPath + QStringLiteral("config.json"), kProxyPath + kDecoderFile,
                              kProxyPath + kEncoderFile, kProxyPath + QStringLiteral("preprocessor_config.json")}));
        QCOMPARE(cacheEntries().size(), 4);

        // Same document again: only a segment is sent, the embedding is reused.
        reply = clickAt(*ai, first, QStringLiteral("first"), {1500, 800});
        QVERIFY(reply.ok());
        verifyDisc(reply.value, {1500, 800}, 75);
        QCOMPARE(m_journal->taken(), (QStringList{AiEngine::segment}));

        // Another document embeds again; an 800 × 600 picture is embedded as it is.
        reply = clickAt(*ai, second, QStringLiteral("second"), {200, 200});
        QVERIFY(reply.ok());
        // 40 × 800 / 1024 = 31.25 image pixels.
        verifyDisc(reply.value, {200, 200}, 40 * 800 / 1024.0);
        QCOMPARE(m_journal->taken(), (QStringList{AiEngine::embed, AiEngine::segment}));
        // Still four requests in all, across three clicks and two documents.
        QCOMPARE(m_server->requests().size(), 4);  // the model was loaded once
    }

    void probeDecidesTheMode_data() {
        QTest::addColumn<QByteArray>("probeAnswer");
        QTest::addColumn<bool>("local");
        // A page, an empty answer and a JSON object after white space: only the last one counts as
        // a local model.
        QTest::newRow("a page instead of the file")
            << QByteArray("<!doctype html><html><body>{}</body></html>") << false;
        QTest::newRow("no answer") << QByteArray() << false;
        QTest::newRow("JSON after white space") << QByteArray(" \n\t{\"model_type\": \"sam\"}") << true;
    }
    void probeDecidesTheMode() {
        QFETCH(QByteArray, probeAnswer);
        QFETCH(bool, local);
        // An earlier, damaged download.
        QDir().mkpath(m_cache.filePath(QStringLiteral("models")));
        QFile stale(m_cache.filePath(QStringLiteral("models/stale")));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("half a model");
        stale.close();
        serveModel();
        auto ai = client([probeAnswer](const QString& path) -> std::optional<QByteArray> {
            // An empty answer makes the reader find nothing at all, not even the probe.
            if (probeAnswer.isEmpty())
                return std::nullopt;
            // The probe gets the answer under test; other files come from the test model.
            if (path.endsWith(QLatin1String("/config.json")))
                return probeAnswer;
            // section('/', 4) drops the first four '/'-separated fields of the asset path, leaving
            // the path to look up under kModelFolder.
            QFile f(kModelFolder + path.section(QLatin1Char('/'), 4));
            return f.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(f.readAll()) : std::nullopt;
        });
        const auto reply = clickAt(*ai, picture(640, 480), QStringLiteral("doc"), {320, 240});
        QVERIFY2(reply.ok(), qPrintable(reply.error.value_or(QString())));
        QCOMPARE(m_server->requests().size(), local ? 0 : 4);
        // The stale file survives only in local mode.
        QCOMPARE(cacheEntries().contains(QStringLiteral("stale")), local);  // remote mode clears the cache
    }

    void missingFileFailsAndTheNextOperationStartsAfresh() {
        serveModel();
        // Overrides the decoder's route with a 404; the other three files still load.
        m_server->serve(kProxyPath + kDecoderFile, {404, "no such file", "text/plain"});
        auto ai = client(noAssets());
        const QImage image = picture(1280, 720);
        auto reply = clickAt(*ai, image, QStringLiteral("doc"), {640, 360});
        QVERIFY(!reply.ok());
        // The error names both the HTTP status and the file that failed.
        QVERIFY2(reply.error->contains(QLatin1String("HTTP 404")) && reply.error->contains(kDecoderFile),
                 qPrintable(*reply.error));
        // After the failure the engine is stopped, and its journal shows nothing beyond "init".
        QCOMPARE(ai->channel().state(), EngineClient::State::NotStarted);
        QCOMPARE(m_journal->taken(), (QStringList{QStringLiteral("init")}));

        // The failure stays with that engine; the next operation starts a new one, which loads again.
        serveModel();
        m_server->clearRequests();
        reply = clickAt(*ai, image, QStringLiteral("doc"), {640, 360});
        QVERIFY2(reply.ok(), qPrintable(reply.error.value_or(QString())));
        QCOMPARE(m_journal->taken(), (QStringList{QStringLiteral("init"), AiEngine::embed, AiEngine::segment}));
        QCOMPARE(m_server->requests().size(), 4);
    }

    void garbageFromTheServerFailsCleanly_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("body");
        // Each row replaces one model file with a damaged body; the operation must fail with a
        // non-empty message and leave the engine stopped.
        QTest::newRow("truncated encoder") << kEncoderFile << modelFile(kEncoderFile).left(5000);
        QTest::newRow("decoder of zeros") << kDecoderFile << QByteArray(4096, '\0');
        QTest::newRow("settings as a list") << QStringLiteral("preprocessor_config.json") << QByteArray("[1, 2]");
        QTest::newRow("settings as a page")
            << QStringLiteral("preprocessor_config.json") << QByteArray("<html>gateway</html>");
        QTest::newRow("config not an object") << QStringLiteral("config.json") << QByteArray("\"sam\"");
        QTest::newRow("empty encoder") << kEncoderFile << QByteArray();
    }
    void garbageFromTheServerFailsCleanly() {
        QFETCH(QString, file);
        QFETCH(QByteArray, body);
        serveModel();
        m_server->serve(kProxyPath + file, {200, body, "application/octet-stream"});
        auto ai = client(noAssets());
        const auto reply = clickAt(*ai, picture(640, 480), QStringLiteral("doc"), {100, 100});
        QVERIFY(!reply.ok());
        QVERIFY(!reply.error->isEmpty());
        qInfo() << "failed with" << *reply.error;
        QCOMPARE(ai->channel().state(), EngineClient::State::NotStarted);
    }

    void withoutModelOrServiceNothingIsAsked() {
        // With no base address and no local model, the client must fail without a single request.
        m_baseUrl.clear();  // and the build's default address is empty too
        auto ai = client(noAssets());
        const auto reply = clickAt(*ai, picture(640, 480), QStringLiteral("doc"), {100, 100});
        QVERIFY(!reply.ok());
        QCOMPARE(*reply.error, QStringLiteral("没有本地 AI 模型，也未设置模型服务地址"));
        QVERIFY(m_server->requests().isEmpty());
    }

    void aRestartedEngineEmbedsAgain() {
        serveModel();
        auto ai = client(noAssets());
        const QImage image = picture(1280, 720);
        // The first engine breaks right after its segment, yet that click still succeeds.
        m_journal->failAfterSegment = true;
        QVERIFY(clickAt(*ai, image, QStringLiteral("doc"), {300, 300}).ok());
        QCOMPARE(m_journal->taken(), (QStringList{QStringLiteral("init"), AiEngine::embed, AiEngine::segment}));
        // Waits until the client has noticed the broken engine and marked it stopped.
        QTRY_COMPARE(ai->channel().state(), EngineClient::State::NotStarted);
        const qint64 lastId = ai->channel().lastId();

        // Same document, new engine: it has no embedding, so the client sends the picture again.
        QVERIFY(clickAt(*ai, image, QStringLiteral("doc"), {300, 300}).ok());
        QCOMPARE(m_journal->taken(), (QStringList{QStringLiteral("init"), AiEngine::embed, AiEngine::segment}));
        // Message ids keep growing across engines rather than starting over.
        QVERIFY(ai->channel().lastId() > lastId);
    }

    void gridFindsSlotsInReadingOrder() {
        serveModel();
        auto ai = client(noAssets());
        // 1024 / 1280 = 0.8.
        const QImage image = picture(1280, 720);  // AI input scale 0.8
        auto o = std::make_shared<Outcome<BoxSlots>>();
        const QRectF box(200, 150, 600, 250);
        ai->segmentInBox(image, QStringLiteral("doc"), box, into(o));
        const auto reply = await(o);
        QVERIFY2(reply.ok(), qPrintable(reply.error.value_or(QString())));
        QVERIFY2(reply.value.polygons.size() >= 4, qPrintable(QString::number(reply.value.polygons.size())));
        // A box asks for segmentGrid instead of segment.
        QCOMPARE(m_journal->taken(), (QStringList{QStringLiteral("init"), AiEngine::embed, AiEngine::segmentGrid}));
        double lastRow = -1e9;
        for (const Polygon& polygon : reply.value.polygons) {
            QVERIFY(polygon.size() >= 3);
            double y = 0;
            for (const Point& p : polygon) {
                // Discs of radius 20 at the AI input scale: 25 image pixels around probes in the box.
                QVERIFY(p.x > box.left() - 30 && p.x < box.right() + 30);
                QVERIFY(p.y > box.top() - 30 && p.y < box.bottom() + 30);
                y += p.y;
            }
            y /= polygon.size();
            // 40 / 0.8 = 50 image pixels of row tolerance: a polygon's centre may lie above the
            // lowest row so far by less than that.
            QVERIFY(y > lastRow - 40 / 0.8);  // rows never go back up beyond the row tolerance
            lastRow = std::max(lastRow, y);
        }
    }

    void tinyBoxOnALargePictureAsksNothing() {
        auto ai = client(noAssets());
        auto o = std::make_shared<Outcome<BoxSlots>>();
        // 4096 pixels wide: 20 × 20 is 5 × 5 at the AI input scale.
        ai->segmentInBox(picture(4096, 2304), QStringLiteral("doc"), QRectF(1000, 1000, 20, 20), into(o));
        // Checked without waiting: the answer came before segmentInBox() returned, with no engine
        // started.
        QCOMPARE(o->calls, 1);
        QVERIFY(o->reply.ok());
        QVERIFY(o->reply.value.polygons.isEmpty());
        QCOMPARE(ai->channel().state(), EngineClient::State::NotStarted);
        QVERIFY(m_journal->taken().isEmpty());
    }

    // A slow proxy: the client reports every file's bytes of its announced total as they come,
    // and forgets the download once the engine is ready.
    void downloadReportsProgressPerFile() {
        serveModel();
        // 16384 bytes every 20 ms, so the encoder arrives in many steps.
        m_server->slowDown(kProxyPath + kEncoderFile, 16384, 20);
        auto ai = client(noAssets());
        QHash<QString, QList<std::pair<qint64, qint64>>> seen;
        int emptied = 0;
        // Records each file's received/total pairs on every change, and counts how often the list
        // became empty.
        connect(ai.get(), &AiClient::downloadChanged, this, [&] {
            if (ai->download().isEmpty())
                ++emptied;
            for (const AiClient::DownloadFile& f : ai->download())
                seen[f.file] << std::pair(f.received, f.total);
        });
        const auto reply = clickAt(*ai, picture(800, 600), QStringLiteral("doc"), {400, 300});
        QVERIFY2(reply.ok(), qPrintable(reply.error.value_or(QString())));

        const qint64 encoderSize = modelFile(kEncoderFile).size();
        const auto& encoder = seen.value(kEncoderFile);
        // At least three progress steps for the encoder, each with the full size as total and
        // never decreasing.
        QVERIFY2(encoder.size() >= 3, qPrintable(QString::number(encoder.size())));  // steps on the way
        qint64 last = 0;
        for (const auto& [received, total] : encoder) {
            QCOMPARE(total, encoderSize);
            QVERIFY(received >= last && received <= total);
            last = received;
        }
        QCOMPARE(last, encoderSize);
        QCOMPARE(seen.value(kDecoderFile).last(),
                 std::pair(modelFile(kDecoderFile).size(), modelFile(kDecoderFile).size()));
        QVERIFY(ai->download().isEmpty());
        // The list became empty exactly once, when the download was forgotten.
        QCOMPARE(emptied, 1);
    }

    // Cancelled half way, the download leaves nothing behind that is not a whole file, the waiting
    // operation fails with the cancel's text, and the next operation downloads afresh.
    void cancelledDownloadLeavesNoPartialFile() {
        serveModel();
        // 4096 bytes every 50 ms, slow enough to cancel half way.
        m_server->slowDown(kProxyPath + kEncoderFile, 4096, 50);  // about 2.5 s for the encoder
        auto ai = client(noAssets());
        auto o = std::make_shared<Outcome<Polygon>>();
        ai->segmentAtPoint(picture(800, 600), QStringLiteral("doc"), {400, 300}, into(o));
        // Waits until part of the encoder has arrived, so the cancel lands mid-download.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto& files = ai->download();
                return std::any_of(files.cbegin(), files.cend(),
                                   [](const auto& f) { return f.file == kEncoderFile && f.received > 0; });
            },
            30000));
        ai->cancelDownload();
        // The waiting operation is answered at once with the client's cancel text, and the engine
        // is stopped.
        QCOMPARE(o->calls, 1);
        QCOMPARE(*o->reply.error, AiClient::cancelledText);
        QVERIFY(ai->download().isEmpty());
        QCOMPARE(ai->channel().state(), EngineClient::State::NotStarted);
        // The server counts the engine's hang-up before the end of the body as abandoned.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->abandoned(), 1, 10000);  // the engine hung up

        const QSet<QByteArray> whole{modelFile(QStringLiteral("config.json")),
                                     modelFile(QStringLiteral("preprocessor_config.json")), modelFile(kDecoderFile)};
        const QDir cache(m_cache.filePath(QStringLiteral("models")));
        // Hidden files are included too; every cached file must equal one of the complete files,
        // and the encoder is not among them.
        for (const QString& name : cache.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QFile f(cache.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(whole.contains(f.readAll()), qPrintable(name));
        }

        // Chunk 0 sends the encoder whole again, so the next operation can download everything
        // afresh and succeed.
        m_server->slowDown(kProxyPath + kEncoderFile, 0, 0);
        const auto again = clickAt(*ai, picture(800, 600), QStringLiteral("doc"), {400, 300});
        QVERIFY2(again.ok(), qPrintable(again.error.value_or(QString())));
    }
};

QTEST_MAIN(TestAiClient)
#include "test_ai_client.moc"
