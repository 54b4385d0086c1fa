/*
 * Turns picture references into URLs, loads and decodes them into premultiplied ARGB images, and
 * keeps a process-wide cache for the UI thread. loadImageNow normalises the reference with
 * assetUrl, decodes data URLs inline, refuses http and https, and reads anything else through
 * readSource before decoding. cachedAssetImage returns a cached image, or starts one background
 * load per URL and queues each caller's callback under that URL in pending. When the load
 * finishes, the queue is taken; only a successful image is stored, and only then do the callbacks
 * run.
 */
#include "render/asset_images.h"

#include "core/background.h"
#include "core/blobs_and_pictures.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace tarmelo {

Q_LOGGING_CATEGORY(lcAssets, "tarmelo.render.assets")

namespace {
bool hasExternalScheme(const QString& ref) {
    return ref.startsWith(QLatin1String("blob:")) || ref.startsWith(QLatin1String("data:"))
           || ref.startsWith(QLatin1String("http:")) || ref.startsWith(QLatin1String("https:"));
}

// "data:[<type>][;base64],<payload>"
std::optional<QByteArray> decodeDataUrl(const QString& ref) {
    const qsizetype comma = ref.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    // The header lies between "data:" (five characters) and the comma, so
    // "data:image/png;base64,AAAA" gives "image/png;base64".
    const QString header = ref.mid(5, comma - 5);
    const QByteArray payload = ref.mid(comma + 1).toLatin1();
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        // Abort mode makes malformed base64 fail as a whole instead of yielding partial bytes.
        auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    // Without a ";base64" suffix the payload is taken as percent-encoded text.
    return QByteArray::fromPercentEncoding(payload);
}

struct Waiter {
    QPointer<QObject> context;
    // Separates a caller that gave no context, whose callback always runs, from one whose context
    // has since been destroyed and left the QPointer null.
    bool hasContext = false;
    std::function<void()> onLoaded;
};

// UI thread only: the cache and the loads in flight.
struct AssetCache {
    QHash<QString, QImage> images;
    QHash<QString, QList<Waiter>> pending;
};

AssetCache& assetCache() {
    static AssetCache cache;
    return cache;
}
}  // namespace

QString assetUrl(const QString& ref) {
    if (hasExternalScheme(ref))
        return ref;
    static const QRegularExpression slashes(QStringLiteral("/{2,}"));
    QString url = QLatin1Char('/') + ref;
    url.replace(slashes, QStringLiteral("/"));
    // The collapse must not eat the double slash of a scheme separator.
    if (ref.contains(QLatin1String("://"))) {
        const qsizetype at = url.indexOf(QLatin1String(":/"));
        if (at >= 0)
            url.insert(at + 2, QLatin1Char('/'));
    }
    return url;
}

QImage loadImageNow(const QString& ref) {
    const QString url = assetUrl(ref);
    std::optional<QByteArray> bytes;
    if (url.startsWith(QLatin1String("data:")))
        bytes = decodeDataUrl(url);
    else if (url.startsWith(QLatin1String("http:")) || url.startsWith(QLatin1String("https:")))
        qCWarning(lcAssets) << "pictures are not fetched from the network:" << url.left(80);
    else
        bytes = readSource(url);
    if (!bytes) {
        qCDebug(lcAssets) << "no picture behind" << url.left(80);
        return {};
    }
    QImage image = decodeImage(*bytes);
    if (image.isNull()) {
        qCWarning(lcAssets) << "picture cannot be decoded:" << url.left(80);
        return {};
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

QFuture<QImage> loadImage(const QString& ref) { return QtConcurrent::run(backgroundPool(), loadImageNow, ref); }

QImage cachedAssetImage(const QString& ref, const QObject* context, std::function<void()> onLoaded) {
    // Checked only when an application exists, so code running without one skips the check.
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    AssetCache& cache = assetCache();
    const QString url = assetUrl(ref);
    if (const auto it = cache.images.constFind(url); it != cache.images.cend())
        return *it;

    // QPointer needs a non-const pointer; it only watches the context for destruction.
    Waiter waiter{QPointer<QObject>(const_cast<QObject*>(context)), context != nullptr, std::move(onLoaded)};
    if (const auto it = cache.pending.find(url); it != cache.pending.end()) {
        it->append(std::move(waiter));
        return {};
    }
    cache.pending.insert(url, {std::move(waiter)});

    // Parented to the application rather than to any caller, the watcher lives until its own
    // deleteLater.
    auto* watcher = new QFutureWatcher<QImage>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, watcher, [watcher, url] {
        AssetCache& cache = assetCache();
        const QImage image = watcher->future().result();
        // The queue is removed even on failure, so the next request starts a fresh load instead of
        // waiting forever.
        const QList<Waiter> waiters = cache.pending.take(url);
        watcher->deleteLater();
        if (image.isNull())
            return;  // not remembered: the next draw asks again
        cache.images.insert(url, image);
        for (const Waiter& w : waiters) {
            if (w.onLoaded && (!w.hasContext || w.context))
                w.onLoaded();
        }
    });
    // The handler is connected before the future is set, so a load that finishes at once still
    // reaches it.
    watcher->setFuture(loadImage(url));
    return {};
}

// Loads in flight are untouched and store their pictures when they finish.
void clearAssetImageCache() { assetCache().images.clear(); }

}  // namespace tarmelo
