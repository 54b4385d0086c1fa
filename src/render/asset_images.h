#pragma once

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

namespace tarmelo {

// "blob:", "data:", "http:" and "https:" references are kept; anything else is an asset path and
// comes back with one leading "/" and single slashes ("presets//a.png" → "/presets/a.png").
QString assetUrl(const QString& ref);

// Reads and decodes a picture synchronously; a null image when it cannot be read or decoded.
// Safe on any thread. The result is premultiplied ARGB, ready for fast drawing.
QImage loadImageNow(const QString& ref);

// The same on the thread pool; the future's result is a null image on failure.
QFuture<QImage> loadImage(const QString& ref);

// The process-wide picture cache, for the UI thread. Returns the picture when it is cached;
// otherwise starts loading it (once, however often it is asked for meanwhile) and returns a null
// image. When the load succeeds the picture is cached and `onLoaded` runs on the UI thread, unless
// `context` has been destroyed by then. A failed load is not remembered, so the next call retries.
QImage cachedAssetImage(const QString& ref, const QObject* context = nullptr, std::function<void()> onLoaded = {});

// Test hook: forgets every cached picture.
void clearAssetImageCache();

}  // namespace tarmelo
