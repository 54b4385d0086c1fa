/*
 * Produces and caches small logo images. thumbnail answers from the cache at once; otherwise it
 * marks the reference pending and runs reduced on the background pool. The watcher's finished
 * handler, back on the UI thread, either stores the image and emits ready or records the failure.
 * clear empties all three sets and bumps a generation counter, so loads started before it are
 * dropped when they finish.
 */
#include "ui/panels/logo_thumbnails.h"

#include "core/background.h"
#include "render/asset_images.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace tarmelo {

namespace {
QImage reduced(const QString& ref, QSize box, qreal dpr) {
    QImage image = loadImageNow(ref);
    if (image.isNull())
        return image;
    // Only pictures larger than the box are shrunk. A smaller one keeps its pixels and is just
    // tagged with the pixel ratio.
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(dpr);
    return image;
}
}  // namespace

LogoThumbnails::LogoThumbnails(QObject* parent) : QObject(parent) {}

LogoThumbnails& LogoThumbnails::instance() {
    // Owned by the application, so it goes before the thread pool and the picture plugins do.
    static QPointer<LogoThumbnails> thumbnails;
    if (!thumbnails)
        thumbnails = new LogoThumbnails(QCoreApplication::instance());
    return *thumbnails;
}

QImage LogoThumbnails::thumbnail(const QString& ref) {
    if (const auto it = m_images.constFind(ref); it != m_images.cend())
        return *it;
    // A pending or failed reference returns null without starting another load, so repeated
    // repaints cost only a lookup.
    if (ref.isEmpty() || m_pending.contains(ref) || m_failed.contains(ref))
        return {};
    m_pending.insert(ref);
    ++m_started;
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    // At a pixel ratio of 2 the box becomes 320×96 device pixels.
    const QSize box = kBox * dpr;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, ref, generation = m_generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_pending.remove(ref);
        const QImage image = watcher->result();
        if (image.isNull()) {
            m_failed.insert(ref);
            return;
        }
        m_images.insert(ref, image);
        Q_EMIT ready(ref);
    });
    watcher->setFuture(QtConcurrent::run(backgroundPool(), reduced, ref, box, dpr));
    return {};
}

void LogoThumbnails::clear() {
    m_images.clear();
    m_pending.clear();
    m_failed.clear();
    ++m_generation;
}

}  // namespace tarmelo
