/*
 * Tests the client side of the vision engine and the pixel reading that feeds it. readPixels is
 * checked for exact format conversion and for scaled sizes, and readPixelsAsync for the thread its
 * callback runs on and for staying silent once its context is gone. VisionClient is checked for
 * detection, wand and mask requests that run on the engine thread. Each client request stores its
 * reply in a shared Awaited record through into(), and the test blocks in await() while the event
 * loop runs. cleanup() then checks that every request the finished test sent was answered exactly
 * once.
 */
#include "engines/read_pixels.h"
#include "engines/vision_algorithms.h"
#include "engines/vision_client.h"

#include "engines/synthetic_pictures.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTest>
#include <QThread>

#include <utility>

using namespace tarmelo;
using namespace tarmelo::testing;

namespace {

// The callback and the counting closure both hold a shared_ptr to this record, so it outlives the
// test function that created it.
template <typename T>
struct Awaited {
    // How many times the callback ran; cleanup() requires exactly 1 for each request.
    int calls = 0;
    EngineReply<T> reply;
};

QImage withFormat(QImage::Format format) {
    QImage picture(37, 23, QImage::Format_RGB32);  // odd width: padded scan lines in some formats
    // Channel values stay in range (x * 6 reaches 216 and y * 11 reaches 242), and blue alternates
    // between 0 and 255 in a checkerboard, so neighbouring pixels always differ.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 6, y * 11, (x + y) % 2 ? 255 : 0));
    // The test compares against this converted picture itself, so precision lost by formats such
    // as RGB16 does not affect the comparison.
    return picture.convertToFormat(format);
}

}  // namespace

class TestVisionClient : public QObject {
    Q_OBJECT

    VisionClient m_client;
    QList<std::function<int()>> m_answerCounts;  // of every request the current test sent

    // The callback of one request; the request is checked in cleanup() to have been answered once.
    template <typename T>
    std::function<void(EngineReply<T>)> into(std::shared_ptr<Awaited<T>> target) {
        // The closure reads the count later, in cleanup(), after the test body has returned.
        m_answerCounts.append([target] { return target->calls; });
        return [target](EngineReply<T> r) {
            ++target->calls;
            target->reply = std::move(r);
        };
    }

    // The reply, or a failed test when none comes within `ms`.
    template <typename T>
    static EngineReply<T> await(const std::shared_ptr<Awaited<T>>& a, int ms = 20000) {
        // qWaitFor keeps processing events while it waits, which is how queued replies from the
        // engine thread reach the callback.
        if (!QTest::qWaitFor([&] { return a->calls > 0; }, ms)) {
            // qFail records the failure but cannot leave the test from inside a helper; the
            // failure reply makes the caller's own ok() checks fail as well, instead of passing on
            // a default reply.
            QTest::qFail("no answer in time", __FILE__, __LINE__);
            return EngineReply<T>::failure(QStringLiteral("no answer in time"));
        }
        return a->reply;
    }

private Q_SLOTS:
    // Silences the engines' debug category so that the output holds only test results.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.engines.debug=false")); }

    // A second answer to any request would come before the answer to one more request: replies
    // travel the one engine thread and the UI thread's queue in order.
    void cleanup() {
        // Taken out before the probe request, so the probe's own count is not part of the check.
        const QList<std::function<int()>> counts = std::exchange(m_answerCounts, {});
        auto last = std::make_shared<Awaited<Polygon>>();
        // A 1 × 1 all-zero mask is the smallest request; its reply only marks that everything
        // queued before it has been delivered.
        m_client.maskToPolygon(QByteArray(1, '\0'), 1, 1, into(last));
        QVERIFY(await(last).ok());
        for (const auto& calls : counts)
            QCOMPARE(calls(), 1);
    }

    void readPixelsAnyFormat_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("RGB32") << int(QImage::Format_RGB32);
        QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("RGB888") << int(QImage::Format_RGB888);
        QTest::newRow("RGB16") << int(QImage::Format_RGB16);
        QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888);
        QTest::newRow("Indexed8") << int(QImage::Format_Indexed8);
        QTest::newRow("Grayscale8") << int(QImage::Format_Grayscale8);
        QTest::newRow("RGBA64") << int(QImage::Format_RGBA64);
    }
    void readPixelsAnyFormat() {
        QFETCH(int, format);
        const QImage picture = withFormat(QImage::Format(format));
        const QImage expected = picture.convertToFormat(QImage::Format_RGBA8888);
        const PixelBuffer pixels = readPixels(picture, 1.0);
        QCOMPARE(pixels.width, 37);
        QCOMPARE(pixels.height, 23);
        QCOMPARE(pixels.data.size(), 37 * 23 * 4);
        // The buffer rows are exactly 37 × 4 = 148 bytes apart, so row y starts at y * 148; each
        // row must equal the RGBA8888 scan line byte for byte.
        for (int y = 0; y < 23; ++y)
            QVERIFY(memcmp(pixels.data.constData() + y * 37 * 4, expected.constScanLine(y), 37 * 4) == 0);
    }

    void readPixelsSizes_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QSize>("read");
        // 3000 × 1600 / 3000 = 1600, and 2000 × 0.5333 = 1066.7 is read as 1067.
        QTest::newRow("3000 × 2000 for detection") << QSize(3000, 2000) << 1600.0 / 3000 << QSize(1600, 1067);
        // 3 × 0.1 = 0.3 would be zero rows; the reader keeps at least one.
        QTest::newRow("never below one pixel") << QSize(40, 3) << 0.1 << QSize(4, 1);
        // 5 × 0.5 = 2.5 becomes 3, and 3 × 0.5 = 1.5 becomes 2.
        QTest::newRow("halves round up") << QSize(5, 3) << 0.5 << QSize(3, 2);
        // Even an empty picture yields a 1 × 1 buffer of 4 bytes, not an empty one.
        QTest::newRow("no picture") << QSize(0, 0) << 1.0 << QSize(1, 1);
    }
    void readPixelsSizes() {
        QFETCH(QSize, size);
        QFETCH(double, factor);
        QFETCH(QSize, read);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        const PixelBuffer pixels = readPixels(picture, factor);
        QCOMPARE(QSize(pixels.width, pixels.height), read);
        QCOMPARE(pixels.data.size(), read.width() * read.height() * 4);
    }

    // Reading off the UI thread, as both clients do: the pixels, or the reason there are none,
    // on the context's thread; nothing once the context is gone.
    void readPixelsAsyncAnswersOnTheContextsThread_data() {
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("error");
        // The 37 × 23 picture scaled by 2 is read as 74 × 46.
        QTest::newRow("read") << 2.0 << QString();
        // A factor of a million is refused with this error text instead of pixels.
        QTest::newRow("too large to hold") << 1e6 << QStringLiteral("图片过大，无法读取像素");
    }
    void readPixelsAsyncAnswersOnTheContextsThread() {
        QFETCH(double, factor);
        QFETCH(QString, error);
        const QImage picture = withFormat(QImage::Format_RGB32);
        QObject context;
        int calls = 0;
        EngineReply<PixelBuffer> reply;
        QThread* thread = nullptr;
        readPixelsAsync(&context, picture, factor, [&](EngineReply<PixelBuffer> r) {
            ++calls;
            thread = QThread::currentThread();
            reply = std::move(r);
        });
        QVERIFY(QTest::qWaitFor([&] { return calls > 0; }, 20000));
        // The callback must run on the thread that owns the context, here the test's own thread.
        QCOMPARE(thread, context.thread());
        QCOMPARE(reply.error.value_or(QString()), error);
        if (error.isEmpty())
            QCOMPARE(reply.value.data, readPixels(picture, factor).data);

        auto gone = std::make_unique<QObject>();
        readPixelsAsync(gone.get(), picture, factor, [&](EngineReply<PixelBuffer>) { ++calls; });
        // Destroying the context before the reply is delivered must drop the callback, so calls
        // stays at 1 from the first part.
        gone.reset();
        // Gives a late reply 200 ms to show up if it were going to.
        QTest::qWait(200);
        QCOMPARE(calls, 1);
    }

    void transparentPictureReadsAsZero() {
        QImage picture = yardScreenshot(640, 400).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            // Masking off the top byte of each ARGB32 pixel sets its alpha to zero and leaves the
            // colour bytes as they were.
            for (int x = 0; x < picture.width(); ++x)
                line[x] &= 0x00ffffff;
        }
        const PixelBuffer pixels = readPixels(picture, 1.0);
        // The test requires the colour bytes to read as zero too, not only alpha.
        QCOMPARE(pixels.data.count('\0'), pixels.data.size());

        auto outlines = std::make_shared<Awaited<QList<Polygon>>>();
        m_client.detectOutlines(picture, into(outlines));
        const auto found = await(outlines);
        QVERIFY(found.ok());
        // A picture with nothing in it answers ok with no outlines rather than with an error; the
        // wand below likewise answers ok with an empty polygon.
        QVERIFY(found.value.isEmpty());
        auto region = std::make_shared<Awaited<Polygon>>();
        m_client.wandSelect(picture, {320, 200}, 16, into(region));
        const auto wand = await(region);
        QVERIFY(wand.ok());
        QVERIFY(wand.value.isEmpty());
    }

    // Detection runs on 1600 × 1067 pixels and its polygons come back scaled by 1.875.
    void detectMapsBackToImagePixels() {
        const QImage picture = yardScreenshot(3000, 2000);
        // The same reduction the client applies, so direct detection works on identical pixels.
        const PixelBuffer reduced = readPixels(picture, 1600.0 / 3000);
        const QList<Polygon> direct = vision::detectYards(reinterpret_cast<const uchar*>(reduced.data.constData()),
                                                          reduced.width, reduced.height);
        QCOMPARE(direct.size(), 1);

        auto outlines = std::make_shared<Awaited<QList<Polygon>>>();
        m_client.detectOutlines(picture, into(outlines));
        const auto reply = await(outlines);
        QVERIFY(reply.ok());
        QCOMPARE(reply.value.size(), direct.size());
        for (qsizetype i = 0; i < direct.size(); ++i) {
            QCOMPARE(reply.value[i].size(), direct[i].size());
            for (qsizetype j = 0; j < direct[i].size(); ++j) {
                // 3000 / 1600 = 1.875: each coordinate found in the reduced picture comes back
                // multiplied to full-size pixels.
                QCOMPARE(reply.value[i][j].x, direct[i][j].x * 1.875);
                QCOMPARE(reply.value[i][j].y, direct[i][j].y * 1.875);
            }
        }
    }

    void wandWorksAtFullSize() {
        // Covers x 1100 to 1699 and y 700 to 1099; the corners must lie within 2 pixels of these
        // last pixels inside.
        const QRect region(1100, 700, 600, 400);
        const QImage picture = plainRegion(2400, 1600, region, QColor(120, 120, 118));
        auto found = std::make_shared<Awaited<Polygon>>();
        m_client.wandSelect(picture, {1400.5, 900.5}, 16, into(found));
        const auto reply = await(found);
        QVERIFY(reply.ok());
        QCOMPARE(reply.value.size(), 4);
        for (const Point& p : reply.value) {
            QVERIFY(std::abs(p.x - 1100) <= 2 || std::abs(p.x - 1699) <= 2);
            QVERIFY(std::abs(p.y - 700) <= 2 || std::abs(p.y - 1099) <= 2);
        }
    }

    void wandErrorKeepsTheEngine() {
        const QImage picture = plainRegion(300, 200, QRect(50, 50, 100, 100), Qt::white);
        auto outside = std::make_shared<Awaited<Polygon>>();
        // x = -5 lies left of the picture, so the engine answers with this error rather than a
        // polygon.
        m_client.wandSelect(picture, {-5, 20}, 16, into(outside));
        const auto failed = await(outside);
        QCOMPARE(failed.error, std::optional<QString>(QStringLiteral("Seed point is outside of image")));
        auto inside = std::make_shared<Awaited<Polygon>>();
        m_client.wandSelect(picture, {100, 100}, 16, into(inside));
        QVERIFY(await(inside).ok());
        // The error reply leaves the engine's channel Ready, so the next request is served.
        QCOMPARE(m_client.channel().state(), EngineClient::State::Ready);
    }

    void maskToPolygonHandsTheMaskOver() {
        QByteArray mask(400 * 300, '\0');
        for (int y = 100; y < 200; ++y)
            memset(mask.data() + y * 400 + 150, 255, 120);
        auto outline = std::make_shared<Awaited<Polygon>>();
        m_client.maskToPolygon(std::move(mask), 400, 300, into(outline));
        const auto reply = await(outline);
        QVERIFY(reply.ok());
        QCOMPARE(reply.value.size(), 4);

        auto empty = std::make_shared<Awaited<Polygon>>();
        // An all-zero mask answers ok with an empty polygon, not an error.
        m_client.maskToPolygon(QByteArray(400 * 300, '\0'), 400, 300, into(empty));
        const auto none = await(empty);
        QVERIFY(none.ok());
        QVERIFY(none.value.isEmpty());
    }

    // A 16000 × 2000 panorama: detection on 1600 × 200, the wand at full size.
    void veryWideScreenshot() {
        QImage picture = texturedBackground(16000, 2000);
        // The grey field spans x 6000 to 9000 and y 500 to 1500; the bounds checked below allow
        // 200 pixels on the sides and 100 above and below, which is 20 and 10 pixels of the 1600 ×
        // 200 picture that detection sees.
        QPainter(&picture).fillRect(QRect(6000, 500, 3000, 1000), QColor(112, 112, 112));
        auto outlines = std::make_shared<Awaited<QList<Polygon>>>();
        m_client.detectOutlines(picture, into(outlines));
        // 60 s instead of the default 20 s for a 32-megapixel picture.
        const auto detected = await(outlines, 60000);
        QVERIFY(detected.ok());
        QCOMPARE(detected.value.size(), 1);
        for (const Point& p : detected.value.first()) {
            QVERIFY(p.x >= 5800 && p.x <= 9200);
            QVERIFY(p.y >= 400 && p.y <= 1600);
        }

        auto region = std::make_shared<Awaited<Polygon>>();
        // A click in the middle of the grey field, handled on the full 16000 × 2000 pixels.
        m_client.wandSelect(picture, {7500, 1000}, 16, into(region));
        const auto wand = await(region, 60000);
        QVERIFY(wand.ok());
        QCOMPARE(wand.value.size(), 4);
    }
};

QTEST_MAIN(TestVisionClient)
#include "test_vision_client.moc"
