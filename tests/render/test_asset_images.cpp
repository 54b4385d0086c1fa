// The asset picture cache: loads off the UI thread, completion on it, failures retried.
#include "core/blobs_and_pictures.h"
#include "render/asset_images.h"
#include "support/settle.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace tarmelo;

namespace {
QByteArray pngOf(QColor color, int w = 6, int h = 4) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
}  // namespace

class TestAssetImages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test slot, so each test starts with an empty cache and no picture loaded
    // by an earlier test is returned at once.
    void init() { clearAssetImageCache(); }

    // A load runs off the UI thread: the first calls return a null image, and each callback handed
    // in while the load is running is called once it ends, so two requests give two calls.
    void loadsOnceAndCallsBackOnTheUiThread() {
        const QString ref = makeBlob(pngOf(Qt::green));
        int calls = 0;
        QThread* calledOn = nullptr;
        QObject context;
        const auto callback = [&] {
            ++calls;
            calledOn = QThread::currentThread();
        };
        QVERIFY(cachedAssetImage(ref, &context, callback).isNull());
        QVERIFY(cachedAssetImage(ref, &context, callback).isNull());  // asked again while loading
        QTRY_COMPARE(calls, 2);
        QCOMPARE(calledOn, QCoreApplication::instance()->thread());
        const QImage image = cachedAssetImage(ref, &context, callback);
        QCOMPARE(image.size(), QSize(6, 4));
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::green));
        // Cached: the bytes are no longer needed.
        releaseBlob(ref);
        QVERIFY(!cachedAssetImage(ref).isNull());
        // With every background task finished, the count is still 2: requests that hit the cache
        // do not call back.
        QVERIFY(settleBackground());
        QCOMPARE(calls, 2);
    }

    void failuresAreNotRemembered() {
        // A file in the assets folder beside the executable, which appears after the first try.
        const QString name = QStringLiteral("test-%1.png").arg(QUuid::createUuid().toString(QUuid::Id128));
        const QString folder = QCoreApplication::applicationDirPath() + "/assets/retry";
        QVERIFY(QDir().mkpath(folder));
        // The doubled slash here and the leading slash in the later request still reach the same
        // file under the assets folder.
        const QString ref = "retry//" + name;
        int calls = 0;
        QVERIFY(cachedAssetImage(ref, nullptr, [&] { ++calls; }).isNull());
        QVERIFY(settleBackground());
        QCOMPARE(calls, 0);                       // a failed load does not call back
        QVERIFY(cachedAssetImage(ref).isNull());  // tries again, and fails again
        QVERIFY(settleBackground());

        QFile file(folder + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngOf(Qt::red));
        file.close();
        // The earlier failure was not cached, so this request starts a new load, which now finds
        // the file.
        QVERIFY(cachedAssetImage(ref, nullptr, [&] { ++calls; }).isNull());
        QTRY_COMPARE(calls, 1);
        // The picture returns at once without a load, so this spelling of the ref finds the same
        // cached entry.
        QCOMPARE(cachedAssetImage("/retry/" + name).pixelColor(1, 1), QColor(Qt::red));
        file.remove();
    }

    void aDestroyedContextIsNotCalled() {
        const QString ref = makeBlob(pngOf(Qt::blue));
        int calls = 0;
        auto context = std::make_unique<QObject>();
        cachedAssetImage(ref, context.get(), [&] { ++calls; });
        // The context is destroyed while the load may still be running; its callback must be
        // dropped. QTRY_VERIFY polls until the picture reaches the cache.
        context.reset();
        QTRY_VERIFY(!cachedAssetImage(ref).isNull());
        QCOMPARE(calls, 0);
        releaseBlob(ref);
    }

    void loadImageAndDataUrls() {
        const QString dataUrl = "data:image/png;base64," + QString::fromLatin1(pngOf(Qt::yellow, 3, 3).toBase64());
        // loadImageNow decodes synchronously: a valid data URL gives its 3×3 picture; bad base64,
        // a remote URL, a missing asset path and a blob that holds no picture all give a null
        // image.
        QCOMPARE(loadImageNow(dataUrl).size(), QSize(3, 3));
        QVERIFY(loadImageNow("data:image/png;base64,@@@").isNull());
        QVERIFY(loadImageNow("https://example.com/a.png").isNull());  // never fetched
        QVERIFY(loadImageNow("/companies/none.png").isNull());
        const QString notAPicture = makeBlob("just text");
        QVERIFY(loadImageNow(notAPicture).isNull());
        releaseBlob(notAPicture);

        QFuture<QImage> future = loadImage(dataUrl);
        future.waitForFinished();
        // The future's image comes back in the premultiplied ARGB format, whatever format the PNG
        // decoded to.
        QCOMPARE(future.result().format(), QImage::Format_ARGB32_Premultiplied);
    }
};

QTEST_MAIN(TestAssetImages)
#include "test_asset_images.moc"
