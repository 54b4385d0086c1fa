/*
 * Scales a picture into a zero-filled RGBA buffer at `factor`, either directly or on the
 * background pool. readPixelsAsync runs readPixels there and hands `done` a success, or a failure
 * when the work threw.
 */
#include "engines/read_pixels.h"

#include "core/background.h"
#include "engines/vision_algorithms.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace tarmelo {

PixelBuffer readPixels(const QImage& picture, double factor) {
    PixelBuffer out;
    // The floor of 1 keeps a tiny factor from giving a side of 0 pixels.
    out.width = std::max(1, vision::roundHalfUp(picture.width() * factor));
    out.height = std::max(1, vision::roundHalfUp(picture.height() * factor));
    // Zero-filled, so a null picture comes back as all-zero bytes.
    out.data = QByteArray(qsizetype(out.width) * out.height * 4, '\0');

    // Draw straight into the buffer that is handed to the engine: one pass, whatever the format.
    QImage surface(reinterpret_cast<uchar*>(out.data.data()), out.width, out.height, out.width * 4,
                   QImage::Format_RGBA8888);
    if (!picture.isNull()) {
        QPainter painter(&surface);
        // Source replaces the zeros rather than blending over them, so the picture's own alpha is
        // copied.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, out.width, out.height), picture);
    }
    return out;
}

void readPixelsAsync(QObject* context, const QImage& picture, double factor,
                     std::function<void(EngineReply<PixelBuffer>)> done) {
    auto* watcher = new QFutureWatcher<PixelBuffer>(context);
    // The watcher is parented to `context`. If `context` is destroyed first, `done` is never
    // called.
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        PixelBuffer pixels;
        try {
            // takeResult rethrows an exception raised in the worker, such as a failed allocation.
            pixels = watcher->future().takeResult();
        } catch (const std::exception& e) {
            qCWarning(lcEngines) << "reading pixels failed:" << e.what();
            done(EngineReply<PixelBuffer>::failure(QStringLiteral("图片过大，无法读取像素")));
            return;
        }
        done(EngineReply<PixelBuffer>::success(std::move(pixels)));
    });
    watcher->setFuture(QtConcurrent::run(backgroundPool(), [picture, factor] { return readPixels(picture, factor); }));
}

}  // namespace tarmelo
