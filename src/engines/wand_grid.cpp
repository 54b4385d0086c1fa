#include "engines/wand_grid.h"

#include "engines/vision_algorithms.h"

#include <algorithm>
#include <cmath>

namespace tarmelo::vision {

namespace {
constexpr int kEdgeRadius = 2;
}  // namespace

grid::GridResult wandGrid(const uchar* rgba, int width, int height, const QList<Point>& points, const GridRect& box,
                          double tolerance) {
    const WandPicture picture(rgba, width, height);
    const QRect whole(0, 0, width, height);
    const int k = picture.kernel();

    // Where a fill may go, and the part of it a slot's fill stays within: the smoothing reaches
    // two kernels beyond the fill, and must see the same pixels it would in the whole picture.
    const double grow = std::min(box.x1 - box.x0, box.y1 - box.y0) / 2;
    const QRect reach = QRect(QPoint(int(std::floor(box.x0 - grow)), int(std::floor(box.y0 - grow))),
                              QPoint(int(std::ceil(box.x1 + grow)), int(std::ceil(box.y1 + grow))))
                            .intersected(whole);
    const QRect bounds = reach.adjusted(-2 * k, -2 * k, 2 * k, 2 * k).intersected(whole);
    const auto escapes = [&](const QRect& filled) {
        return (filled.left() < reach.left() && reach.left() > 0) || (filled.top() < reach.top() && reach.top() > 0)
               || (filled.right() > reach.right() && reach.right() < width - 1)
               || (filled.bottom() > reach.bottom() && reach.bottom() < height - 1);
    };

    const qint64 boxPixels = qint64(std::ceil((box.x1 - box.x0) * (box.y1 - box.y0)));

    WandPicture::Fill fill;
    const grid::MaskSource masks = [&](Point probe) {
        QList<grid::CandidateMask> candidates;
        const int x = roundHalfUp(probe.x);
        const int y = roundHalfUp(probe.y);
        if (!bounds.contains(x, y))
            return candidates;
        // A seed where the colour changes by more than the tolerance within two pixels sits on an
        // edge (the blurred side of a painted line): the fixed range then takes part of the grain
        // on one side and part of the paint, and the fill is no region of either.
        if (picture.spread(probe, kEdgeRadius) > tolerance)
            return candidates;
        fill = picture.fill(probe, tolerance, bounds, boxPixels);
        if (escapes(fill.filled) || fill.reached > boxPixels)
            return candidates;
        const auto pixels = std::count_if(fill.mask.begin(), fill.mask.end(), [](uint8_t v) { return v != 0; });
        candidates.append({fill.mask.data(), fill.window, qint64(pixels)});
        return candidates;
    };
    // The AI grid's 40-pixel rows, at this picture's size.
    return grid::segmentGrid(points, box, width, height, grid::kRowTolerance / grid::aiInputScale(width, height),
                             masks);
}

}  // namespace tarmelo::vision
