/*
 * Fills a path into a transparent premultiplied scratch image and blurs it with three rounds of
 * horizontal and vertical box passes, which together approximate a Gaussian. The scratch image is
 * cut to the painter's visible area, widened by a margin that holds the blur's tails. The last
 * result is kept in a mutex-guarded static. A later call whose shape, colour, sigma and pixel
 * rectangle all match draws that image again without blurring.
 */
#include "render/shadow.h"
#include "render/pixel_math.h"

#include "render/device_view.h"

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarmelo {

namespace {

// Box sizes of three passes that together approximate a Gaussian of `sigma`.
std::vector<int> boxSizes(double sigma) {
    const int n = 3;
    // Worked example for sigma 2: ideal is sqrt(17), about 4.12, so lower floors to 4 and drops to
    // the odd 3, and upper is 5; m rounds (48 - 27 - 36 - 9) / -16 = 1.5 up to 2, giving sizes 3,
    // 3, 5.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4));
    std::vector<int> sizes;
    for (int i = 0; i < n; ++i)
        sizes.push_back(i < m ? lower : upper);
    return sizes;
}

// One box pass over rows (or columns) of a premultiplied ARGB buffer; outside counts as clear.
void boxPass(QImage& image, int radius, bool horizontal) {
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // The sum is divided by the full window even near the ends, so pixels near an edge fade as if
    // clear pixels lay beyond it.
    const int window = 2 * radius + 1;
    std::vector<QRgb> line(length);
    // Rows fetched once: scanLine() checks for sharing on every call.
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb& { return horizontal ? bits[l * stride + i] : bits[i * stride + l]; };
        // The line is copied first because the loop below writes over pixels that later windows
        // must still read unblurred.
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const QRgb v = line[i];
            sum[0] += sign * int(qAlpha(v));
            sum[1] += sign * int(qRed(v));
            sum[2] += sign * int(qGreen(v));
            sum[3] += sign * int(qBlue(v));
        };
        // Primes the running sum with positions -radius to radius-1; each step then adds the
        // entering pixel, writes, and removes the leaving one.
        for (int i = -radius; i < radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            add(i + radius, 1);
            at(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(i - radius, -1);
        }
    }
}

}  // namespace

void drawShadow(QPainter& p, const QPainterPath& shape, const QColor& color, double blur) {
    const double sigma = std::max(0.0, blur / 2);
    // Three sigma plus one pixel leaves room for the blur to fade out before the image edge.
    const int margin = ceilToInt(3 * sigma) + 1;
    QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    // Pixels just off screen can still blur into view, so the visible area is widened by the same
    // margin.
    area &= visibleArea(p).adjusted(-margin, -margin, margin, margin);
    const QRect pixels = alignedRect(area);
    if (pixels.isEmpty())
        return;

    struct Kept {
        QPainterPath shape;
        QRgba64 color;
        double sigma;
        QRect pixels;
        QImage image;
    };
    static QMutex keptMutex;
    static Kept kept;
    {
        QMutexLocker lock(&keptMutex);
        if (kept.pixels == pixels && kept.sigma == sigma && kept.color == color.rgba64() && kept.shape == shape) {
            // The image is taken out under the lock and drawn after unlocking, so other callers
            // are not held up during the draw.
            const QImage image = kept.image;
            lock.unlock();
            p.drawImage(pixels.topLeft(), image);
            return;
        }
    }

    QImage scratch(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    // A failed allocation gives a null image; nothing is drawn and the kept image stays as it was.
    if (scratch.isNull())
        return;
    scratch.fill(Qt::transparent);
    {
        QPainter sp(&scratch);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.translate(-pixels.topLeft());
        sp.fillPath(shape, color);
    }
    if (sigma > 0) {
        for (int size : boxSizes(sigma)) {
            boxPass(scratch, (size - 1) / 2, true);
            boxPass(scratch, (size - 1) / 2, false);
        }
    }
    p.drawImage(pixels.topLeft(), scratch);
    QMutexLocker lock(&keptMutex);
    // Stored only after drawing, replacing whatever the previous call kept.
    kept = {shape, color.rgba64(), sigma, pixels, scratch};
}

}  // namespace tarmelo
