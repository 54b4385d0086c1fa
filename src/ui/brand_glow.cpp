/*
 * Paints the brand glow from a cached image. The shape is inset by the spread and placed
 * kGlowReach from the image edges, drawn at a quarter of its size, and blurred with three box-blur
 * rounds. That image is then drawn four times larger over reach(box). It is rebuilt only when the
 * box size, rounded to whole pixels, or the radius changes, so moving the box reuses it.
 */
#include "ui/brand_glow.h"

#include "ui/palette.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarmelo {

namespace {

constexpr qreal kGlowDrop = 10;
constexpr qreal kGlowSpread = -10;
constexpr qreal kGlowBlur = 40;
constexpr qreal kGlowAlpha = 0.45;
// How far the blurred shadow reaches beyond the shape.
constexpr qreal kGlowReach = kGlowBlur + kGlowSpread;
// The blur is smooth, so it is worked out at a quarter of the size and drawn scaled up.
constexpr int kGlowScale = 4;

// Three passes of a box blur, close to a Gaussian of the given standard deviation, over every
// channel of a premultiplied image.
void blur(QImage& image, qreal sigma) {
    // The radius is at least 1. For paint's sigma of 2.5, lround gives 3, so the window spans 7
    // pixels.
    const int radius = std::max(1, int(std::lround(sigma)));
    const int w = image.width(), h = image.height();
    // One buffer, four ints per pixel, sized for the longer side so both directions can reuse it.
    std::vector<int> line(size_t(std::max(w, h)) * 4);
    const auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            // at(i) is pixel i along line l: row l when horizontal, column l otherwise. This lets
            // one loop serve both directions.
            const auto at = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                                  : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
            };
            // The line is copied out first because the running sum reads pixels ahead of the one
            // being overwritten.
            for (int i = 0; i < length; ++i) {
                const QRgb c = at(i);
                line[size_t(i) * 4] = qRed(c), line[size_t(i) * 4 + 1] = qGreen(c);
                line[size_t(i) * 4 + 2] = qBlue(c), line[size_t(i) * 4 + 3] = qAlpha(c);
            }
            int sum[4] = {0, 0, 0, 0};
            // Pixels past either end count as zero, and the sum is still divided by the full span.
            // Edges therefore fade toward transparency.
            const auto value = [&](int i, int ch) { return (i < 0 || i >= length) ? 0 : line[size_t(i) * 4 + ch]; };
            // Seeds the window sum for i = 0, covering -radius through radius.
            for (int i = -radius; i <= radius; ++i)
                for (int ch = 0; ch < 4; ++ch)
                    sum[ch] += value(i, ch);
            const int span = 2 * radius + 1;
            for (int i = 0; i < length; ++i) {
                // Writes the floored average, then slides the window by adding the pixel entering
                // on the right and removing the one leaving on the left.
                at(i) = qRgba(sum[0] / span, sum[1] / span, sum[2] / span, sum[3] / span);
                for (int ch = 0; ch < 4; ++ch)
                    sum[ch] += value(i + radius + 1, ch) - value(i - radius, ch);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

}  // namespace

QRectF BrandGlow::reach(const QRectF& box) {
    // The drop shifts the whole area down. The top moves by -30 + 10 = -20 and the bottom by 30 +
    // 10 = 40.
    return box.adjusted(-kGlowReach, -kGlowReach + kGlowDrop, kGlowReach, kGlowReach + kGlowDrop);
}

void BrandGlow::paint(QPainter* painter, const QRectF& box, qreal radius) {
    const QSize size = box.size().toSize();
    if (m_image.isNull() || m_size != size || m_radius != radius) {
        m_size = size;
        m_radius = radius;
        const QSizeF outer = QSizeF(size) + QSizeF(2 * kGlowReach, 2 * kGlowReach);
        // For a 100×40 box, outer is 160×100, a quarter of that is 40×25, and adding 1 gives
        // 41×26. The extra pixel absorbs the rounding in toSize.
        m_image = QImage((outer / kGlowScale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        {
            QPainter p(&m_image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(1.0 / kGlowScale, 1.0 / kGlowScale);
            // The spread is negative, so the shape shrinks by 10 px on each side inside the reach
            // margin.
            const QRectF shape = QRectF(QPointF(kGlowReach, kGlowReach), QSizeF(size))
                                     .adjusted(-kGlowSpread, -kGlowSpread, kGlowSpread, kGlowSpread);
            p.setPen(Qt::NoPen);
            p.setBrush(palette::withAlpha(palette::brand, kGlowAlpha));
            p.drawRoundedRect(shape, radius, radius);
        }
        // A CSS blur length is twice the Gaussian's standard deviation.
        blur(m_image, kGlowBlur / 2 / kGlowScale / 2);
    }
    const QRectF where = reach(box);
    // Drawn four times larger. The 41×26 image covers 164×104, slightly past the 160×100 reach
    // because of the extra pixel.
    painter->drawImage(QRectF(where.topLeft(), QSizeF(m_image.size() * kGlowScale)), m_image);
}

}  // namespace tarmelo
