// Starting at all proves the loader found libonnxruntime.so.1 through the build's RPATH.
#include <onnxruntime_cxx_api.h>

#include <algorithm>

#include <QTest>

class TestOnnxRuntime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reportsTheShippedRelease() {
        QCOMPARE(QString::fromStdString(Ort::GetVersionString()), QStringLiteral("1.29.0"));
        // The headers' API table must be one the library provides.
        QVERIFY(OrtGetApiBase()->GetApi(ORT_API_VERSION) != nullptr);
    }

    void createsAnEnvironment() {
        Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "test");
        Ort::SessionOptions options;
        options.SetIntraOpNumThreads(1);
        const auto providers = Ort::GetAvailableProviders();
        QVERIFY(std::find(providers.begin(), providers.end(), "CPUExecutionProvider") != providers.end());
    }
};

QTEST_GUILESS_MAIN(TestOnnxRuntime)
#include "test_onnxruntime.moc"
