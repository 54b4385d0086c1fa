#pragma once

#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace tarmelo {

// Pixel positions and sizes as int, from doubles that may be anything a file or a zoom produced.
// A double outside int's range makes a plain conversion undefined, so every conversion in the
// drawing code goes through these: they clamp to ±kPixelLimit, far past any picture or screen,
// where sums and differences of two still fit in int; NaN becomes 0.
inline constexpr int kPixelLimit = 1 << 28;

inline int clampedInt(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -double(kPixelLimit), double(kPixelLimit)));
}
inline int floorToInt(double v) { return clampedInt(std::floor(v)); }
inline int ceilToInt(double v) { return clampedInt(std::ceil(v)); }
inline int roundToInt(double v) { return clampedInt(std::round(v)); }

// QRectF::toAlignedRect() within the pixel limit: the smallest whole-pixel rectangle covering
// `r`, cut to ±kPixelLimit.
inline QRect alignedRect(const QRectF& r) {
    const int left = floorToInt(r.left()), top = floorToInt(r.top());
    const int right = ceilToInt(r.right()), bottom = ceilToInt(r.bottom());
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace tarmelo
