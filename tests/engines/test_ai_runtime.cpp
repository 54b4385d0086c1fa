// ONNX Runtime is loaded on the first AI use. Built twice: test_ai_runtime finds the shipped
// library through its RUNPATH like the program does; test_ai_runtime_missing has no RUNPATH, so
// the library cannot be found and every AI path must fail with the reason, as a bad model does.
#include "core/asset_store.h"
#include "engines/ai_client.h"
#include "engines/ai_model_check.h"
#include "engines/ai_runtime.h"
#include "engines/vision_client.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarmelo;

namespace {

const QString kModelFolder = QStringLiteral(TARMELO_TEST_MODEL_DIR "/models/Xenova/slimsam-77-uniform/");

}  // namespace

class TestAiRuntime : public QObject {
    Q_OBJECT

    // One click of the AI point tool on a plain picture, with the test model beside the program.
    static EngineReply<Polygon> clickWithTheLocalModel(const QString& cacheFolder) {
        VisionClient vision;
        const AssetStore assets = programAssets();
        AiClient ai(
            vision, [] { return QString(); },
            AiEngineSetup{[assets](const QString& path) { return assets.file(path); }, cacheFolder});
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(QColor(90, 94, 100));
        auto reply = std::make_shared<std::optional<EngineReply<Polygon>>>();
        ai.segmentAtPoint(picture, QStringLiteral("doc"), {320, 240}, [reply](EngineReply<Polygon> r) { *reply = r; });
        if (!QTest::qWaitFor([&] { return reply->has_value(); }, 90000))
            return EngineReply<Polygon>::failure(QStringLiteral("no answer"));
        return **reply;
    }

private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.engines.debug=false")); }

#ifndef TARMELO_WITHOUT_RUNTIME
    void probeTellsAUsableLibraryFromOthers_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("version");
        QTest::newRow("the shipped release") << QStringLiteral(TARMELO_ONNXRUNTIME_LIBRARY) << QStringLiteral("1.29.0");
        QTest::newRow("no such file") << QStringLiteral("/nonexistent/libonnxruntime.so.1") << QString();
        QTest::newRow("not a library") << kModelFolder + QStringLiteral("config.json") << QString();
        QTest::newRow("another library") << QStringLiteral("libz.so.1") << QString();
    }
    void probeTellsAUsableLibraryFromOthers() {
        QFETCH(QString, file);
        QFETCH(QString, version);
        const OnnxRuntimeProbe probe = probeOnnxRuntime(file);
        QCOMPARE(probe.version, version);
        QCOMPARE(probe.error.isEmpty(), !version.isEmpty());
        if (version.isEmpty())
            qInfo().noquote() << probe.error;
    }

    void loadsOnFirstUseAndTheModelWorks() {
        QCOMPARE(loadOnnxRuntime(), std::nullopt);
        QCOMPARE(loadOnnxRuntime(), std::nullopt);
        QCOMPARE(checkModelFolder(kModelFolder), std::nullopt);
        QTemporaryDir cache;
        const EngineReply<Polygon> reply = clickWithTheLocalModel(cache.path());
        QVERIFY2(reply.ok(), qPrintable(reply.error.value_or(QString())));
        QVERIFY(reply.value.size() >= 8);
    }
#else
    void withoutTheLibraryEveryAiPathFailsWithTheReason() {
        if (probeOnnxRuntime(QStringLiteral("libonnxruntime.so.1")).error.isEmpty())
            QSKIP("this system has an ONNX Runtime of its own");
        const std::optional<QString> why = loadOnnxRuntime();
        QVERIFY(why);
        QVERIFY2(why->contains(QLatin1String("ONNX Runtime")) && why->contains(QLatin1String("libonnxruntime.so.1")),
                 qPrintable(*why));
        QCOMPARE(loadOnnxRuntime(), why);  // decided once

        // Importing a model folder is refused for the program's reason, not blamed on a file.
        QCOMPARE(checkModelFolder(kModelFolder), why);

        // A click fails like a model that cannot load; the next click tries a new engine and fails
        // the same way.
        QTemporaryDir cache;
        for (int click = 0; click < 2; ++click) {
            const EngineReply<Polygon> reply = clickWithTheLocalModel(cache.path());
            QVERIFY(!reply.ok());
            QVERIFY2(reply.error->contains(*why), qPrintable(*reply.error));
        }
    }
#endif
};

QTEST_MAIN(TestAiRuntime)
#include "test_ai_runtime.moc"
