#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>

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

// The same on the thread pool, so large pictures never hold up the UI thread.
QFuture<PixelBuffer> readPixelsAsync(const QImage& picture, double factor);

}  // namespace tarmelo
