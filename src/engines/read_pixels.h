#pragma once

#include "engines/engine_message.h"

#include <QByteArray>
#include <QImage>
#include <QObject>

#include <functional>

namespace tarmelo {

// A picture's pixels as the engines take them: RGBA, not premultiplied, rows from the top.
struct PixelBuffer {
    QByteArray data;  // width × height × 4 bytes
    int width = 0;
    int height = 0;
};

// `picture` scaled to max(1, round(width × factor)) × max(1, round(height × factor)) and read
// back as RGBA. Any QImage format; like a drawing surface, colour under zero alpha is lost.
// Safe on any thread.
PixelBuffer readPixels(const QImage& picture, double factor);

// The same on the thread pool, so large pictures never hold up the UI thread: `done` gets the
// pixels on `context`'s thread, or the reason they could not be read (a picture too large to
// hold, logged). Nothing is called once `context` is gone.
void readPixelsAsync(QObject* context, const QImage& picture, double factor,
                     std::function<void(EngineReply<PixelBuffer>)> done);

}  // namespace tarmelo
