// The model's pre- and post-processing against the NumPy reference the test model script writes:
// the same sizes, the same tensor values, the same binary masks.
#include "engines/ai_processing.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

using namespace tarmelo;
using namespace tarmelo::ai;

namespace {

// Joins the file name onto the reference folder under the compile-time TARMELO_TEST_MODEL_DIR,
// using literal concatenation in the macro.
QString referencePath(const QString& name) { return QStringLiteral(TARMELO_TEST_MODEL_DIR "/reference/") + name; }

// A missing or unreadable file stops the whole run through qFatal, so no test ever compares
// against empty data.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// Parses reference.json again on each call. If the JSON is malformed the object is empty, and the
// case-count checks in the tests then fail.
QJsonObject reference() {
    return QJsonDocument::fromJson(readFile(referencePath(QStringLiteral("reference.json")))).object();
}

// The published processor settings, as the test model ships them.
ProcessorConfig published() {
    // Every test except the defaults and oversize ones runs with the settings read from the test
    // model's own preprocessor_config.json, so the results follow that file.
    return parseProcessorConfig(
        readFile(QStringLiteral(TARMELO_TEST_MODEL_DIR "/models/Xenova/slimsam-77-uniform/preprocessor_config.json")));
}

}  // namespace

class TestAiProcessing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a picture size and the size expected after resizing. The longer side becomes
    // 1024, enlarged or shrunk. The last row shows the shorter side never reaching zero: 1 ×
    // 1024/4000 is 0.256, and it is kept at 1.
    void resizedSizes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("resizedWidth");
        QTest::addColumn<int>("resizedHeight");
        QTest::newRow("1920 × 1080") << 1920 << 1080 << 1024 << 576;
        QTest::newRow("1000 × 333") << 1000 << 333 << 1024 << 340;
        // 347 × 1024/333 is 1066.9…, and 333 × 1024/347 is 982.69; plain flooring of the longer
        // side's 1023.9999999999999 would give 1023.
        QTest::newRow("347 × 333, longer side through rounding") << 347 << 333 << 1024 << 982;
        QTest::newRow("293 × 333, 900.996 rounds to 901") << 293 << 333 << 901 << 1024;
        QTest::newRow("small picture enlarged") << 100 << 50 << 1024 << 512;
        QTest::newRow("one pixel") << 1 << 1 << 1024 << 1024;
        QTest::newRow("a sliver keeps one row") << 4000 << 1 << 1024 << 1;
    }
    void resizedSizes() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, resizedWidth);
        QFETCH(int, resizedHeight);
        // resizedSize takes width then height, but Size2 holds height first. 1920 × 1080 must
        // therefore compare equal to Size2{576, 1024}.
        QCOMPARE(resizedSize(width, height, published()), (Size2{resizedHeight, resizedWidth}));
    }

    // For each of the four reference pictures, loads the raw RGBA bytes and preprocesses them. It
    // then checks the sizes and every sampled value the reference recorded.
    void preprocessMatchesReference() {
        const ProcessorConfig config = published();
        const QJsonArray cases = reference().value(QStringLiteral("preprocess")).toArray();
        QCOMPARE(cases.size(), 4);
        for (const QJsonValue& value : cases) {
            const QJsonObject c = value.toObject();
            const int w = c.value(QStringLiteral("width")).toInt();
            const int h = c.value(QStringLiteral("height")).toInt();
            const QByteArray rgba = readFile(referencePath(c.value(QStringLiteral("picture")).toString()));
            // The picture files are headerless RGBA, four bytes per pixel. A size mismatch means
            // the file does not match its recorded dimensions.
            QCOMPARE(rgba.size(), qsizetype(w) * h * 4);
            const PixelTensor t = preprocess(reinterpret_cast<const uint8_t*>(rgba.constData()), w, h, config);
            // With the published settings the tensor is always padded to a 1024 × 1024 field,
            // whatever the picture's size. The resized area inside it comes from the reference.
            QCOMPARE(t.field, (Size2{1024, 1024}));
            QCOMPARE(t.resized, (Size2{c.value(QStringLiteral("resizedHeight")).toInt(),
                                       c.value(QStringLiteral("resizedWidth")).toInt()}));
            // Three colour planes one after another, each 1024 × 1024.
            QCOMPARE(t.values.size(), size_t(3 * 1024 * 1024));
            for (const QJsonValue& s : c.value(QStringLiteral("samples")).toArray()) {
                const QJsonArray sample = s.toArray();
                const int ch = sample[0].toInt();
                const int y = sample[1].toInt();
                const int x = sample[2].toInt();
                const double expected = sample[3].toDouble();
                // Planar layout: index is ch·1024² + y·1024 + x. Channel 1, y 2, x 3 gives 1048576
                // + 2048 + 3 = 1050627.
                const double got = t.values[size_t(ch) * 1024 * 1024 + size_t(y) * 1024 + size_t(x)];
                // An absolute tolerance of 1e-5 allows for float versus the reference's double
                // arithmetic. The message prints both values to nine significant digits.
                if (std::abs(got - expected) > 1e-5)
                    QFAIL(qPrintable(QStringLiteral("%1×%2 at c%3 y%4 x%5: %6, reference %7")
                                         .arg(w)
                                         .arg(h)
                                         .arg(ch)
                                         .arg(y)
                                         .arg(x)
                                         .arg(got, 0, 'g', 9)
                                         .arg(expected, 0, 'g', 9)));
            }
        }
    }

    // Binarising at 0 after two interpolations: any difference in the arithmetic shows up as a
    // flipped pixel somewhere along the many zero crossings of random logits.
    void postprocessMatchesReference() {
        const ProcessorConfig config = published();
        const QJsonObject post = reference().value(QStringLiteral("postprocess")).toObject();
        // The low-resolution logits form a square of this side.
        const int low = post.value(QStringLiteral("size")).toInt();
        const QByteArray logits = readFile(referencePath(post.value(QStringLiteral("lowres")).toString()));
        // Each logit is a 4-byte float, so the file must hold low² of them.
        QCOMPARE(logits.size(), qsizetype(low) * low * 4);
        // One scratch serves all three cases, so anything it kept from an earlier call would show
        // up as differing pixels later.
        MaskScratch scratch;
        const QJsonArray cases = post.value(QStringLiteral("cases")).toArray();
        QCOMPARE(cases.size(), 3);
        for (const QJsonValue& value : cases) {
            const QJsonObject c = value.toObject();
            // Height first, as everywhere in Size2.
            const Size2 out{c.value(QStringLiteral("height")).toInt(), c.value(QStringLiteral("width")).toInt()};
            const QByteArray expected = readFile(referencePath(c.value(QStringLiteral("mask")).toString()));
            // Filled with 7 rather than zero, so a pixel the function never writes cannot pass as
            // a zero in the reference.
            QByteArray mask(qsizetype(out.width) * out.height, char(7));
            // The mask is rebuilt from the same resized size the preprocessing uses. The padded
            // field from inputField is what the logits cover. The return value, the count of set
            // pixels, must equal the reference's "ones".
            const qint64 ones = postprocessMask(reinterpret_cast<const float*>(logits.constData()), {low, low},
                                                inputField(resizedSize(out.width, out.height, config), config),
                                                resizedSize(out.width, out.height, config), out,
                                                reinterpret_cast<uint8_t*>(mask.data()), scratch);
            QCOMPARE(ones, qint64(c.value(QStringLiteral("ones")).toInt()));
            // Counts byte-for-byte differences over the whole mask. One flipped pixel fails the
            // case.
            qsizetype differing = 0;
            for (qsizetype i = 0; i < mask.size(); ++i)
                differing += mask[i] != expected[i];
            QCOMPARE(differing, qsizetype(0));
        }
    }

    // Each row pairs an unusable settings file with a substring the error text must contain.
    // Malformed JSON and non-object JSON have their own messages; the other rows must name the
    // offending key.
    void rejectsUnusableSettings_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("an array") << QByteArray("[1, 2, 3]") << QStringLiteral("不是 JSON 对象");
        QTest::newRow("a page") << QByteArray("<!doctype html><html></html>") << QStringLiteral("不是有效的 JSON");
        QTest::newRow("truncated") << QByteArray("{\"do_pad\": tr") << QStringLiteral("不是有效的 JSON");
        QTest::newRow("switch as text") << QByteArray(R"({"do_resize": "yes"})") << QStringLiteral("do_resize");
        QTest::newRow("padding without a size") << QByteArray(R"({"do_pad": true})") << QStringLiteral("pad_size");
        // A pad height of 1e9 is refused as too large, naming pad_size.
        QTest::newRow("huge field") << QByteArray(R"({"do_pad": true, "pad_size": {"height": 1e9, "width": 8}})")
                                    << QStringLiteral("pad_size");
        // A zero deviation is refused, since normalising divides by it.
        QTest::newRow("zero deviation") << QByteArray(R"({"do_normalize": true, "image_std": [1, 0, 1]})")
                                        << QStringLiteral("image_std");
        QTest::newRow("two means") << QByteArray(R"({"image_mean": [0.5, 0.5]})") << QStringLiteral("image_mean");
        QTest::newRow("negative edge") << QByteArray(R"({"size": {"longest_edge": -4}})") << QStringLiteral("size");
    }
    // Only AiError is caught. A parse that returns reaches QFAIL, and any other exception type
    // escapes and fails the test.
    void rejectsUnusableSettings() {
        QFETCH(QByteArray, json);
        QFETCH(QString, mentions);
        try {
            parseProcessorConfig(json);
            QFAIL("accepted");
        } catch (const AiError& e) {
            QVERIFY2(e.text().contains(mentions), qPrintable(e.text()));
        }
    }

    // An empty object leaves rescaling on at 1/255 and turns resizing, normalising and padding
    // off.
    void omittedKeysTakeTheirDefaults() {
        const ProcessorConfig c = parseProcessorConfig("{}");
        QVERIFY(c.rescale);
        QCOMPARE(c.rescaleFactor, 1.0 / 255.0);
        QVERIFY(!c.resize && !c.normalize && !c.pad);
        // Without resizing and padding the tensor is the picture itself, rescaled.
        const uint8_t rgba[] = {255, 0, 51, 9, 0, 255, 102, 9};
        const PixelTensor t = preprocess(rgba, 2, 1, c);
        // With no resizing or padding the field is the picture: height 1, width 2.
        QCOMPARE(t.field, (Size2{1, 2}));
        // Planar output: red 255/255 and 0, green 0 and 1, blue 51/255 = 0.2 and 102/255 = 0.4.
        const std::vector<float> expected{1.0f, 0.0f, 0.0f, 1.0f, 0.2f, 0.4f};  // red plane, green, blue
        QCOMPARE(t.values.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(std::abs(t.values[i] - expected[i]) < 1e-6, qPrintable(QString::number(i)));
    }

    // A 5 × 2 picture with no resizing does not fit a 4 × 4 pad field, since 5 exceeds 4, so
    // preprocess must throw AiError.
    void pictureLargerThanTheFieldFails() {
        ProcessorConfig c = parseProcessorConfig(R"({"do_pad": true, "pad_size": {"height": 4, "width": 4}})");
        const std::vector<uint8_t> rgba(5 * 2 * 4, 0);
        QVERIFY_THROWS_EXCEPTION(AiError, preprocess(rgba.data(), 5, 2, c));
    }
};

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestAiProcessing)
#include "test_ai_processing.moc"
