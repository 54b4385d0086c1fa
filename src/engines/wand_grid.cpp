#include "engines/wand_grid.h"

#include "engines/vision_algorithms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace tarmelo::vision {

namespace {

constexpr int kEdgeRadius = 2;
// A probe on an edge moves across the line before it gives up: a painted line is a few pixels
// wide and blurred, so one step clears it from its middle and two from a line's far side.
constexpr std::array<int, 2> kEdgeSteps = {5, 10};
// A fill that leaks through faint paint is tried again at a lower tolerance, down to one where
// the asphalt's own grain would split a bay.
constexpr double kLeakFactor = 0.6;
constexpr double kLeastTolerance = 6;
// Paint goes on where the expected line stands out from the ground at least this share as much
// as a line the row already has, which in turn must stand out by this many levels.
constexpr double kPaintShare = 0.5;
constexpr int kLeastPaintContrast = 24;
constexpr int kLineSamples = 15;

// The largest channel difference between two pixels.
int channelGap(const uchar* a, const uchar* b) {
    return std::max(
        {std::abs(int(a[0]) - int(b[0])), std::abs(int(a[1]) - int(b[1])), std::abs(int(a[2]) - int(b[2]))});
}

}  // namespace

namespace {

grid::GridResult boxGrid(const uchar* rgba, int width, int height, const QList<Point>& points, const GridRect& box,
                         double tolerance, bool shortcuts) {
    const QRect whole(0, 0, width, height);
    const int k = wandKernelSize(width, height);

    // Where a fill may go, and the part of it a slot's fill stays within: the smoothing reaches
    // two kernels beyond the fill, and must see the same pixels it would in the whole picture.
    const double grow = std::min(box.x1 - box.x0, box.y1 - box.y0) / 2;
    const QRect boxReach = QRect(QPoint(int(std::floor(box.x0 - grow)), int(std::floor(box.y0 - grow))),
                                 QPoint(int(std::ceil(box.x1 + grow)), int(std::ceil(box.y1 + grow))))
                               .intersected(whole);
    // With the shortcuts the picture is blurred only where the steps read it.
    const WandPicture picture(rgba, width, height, shortcuts ? WandPicture::Blur::OnDemand : WandPicture::Blur::Whole);
    const auto escapes = [&](const QRect& filled, const QRect& reach) {
        return (filled.left() < reach.left() && reach.left() > 0) || (filled.top() < reach.top() && reach.top() > 0)
               || (filled.right() > reach.right() && reach.right() < width - 1)
               || (filled.bottom() > reach.bottom() && reach.bottom() < height - 1);
    };
    // Where a bay open at one end is looked for: as far as any fill goes, and every edge test of
    // a seed that could still move into that (two steps and the test's radius).
    const int margin = 2 * k + kEdgeSteps.back() + kEdgeRadius;
    const QRect openReach = boxReach.adjusted(-margin, -margin, margin, margin) & whole;
    const qint64 boxPixels = qint64(std::ceil((box.x1 - box.x0) * (box.y1 - box.y0)));

    WandPicture::Fill fill;
    std::optional<WandPicture::Fill> bay;  // a bay open at one end, cut out of a fill
    // Whether the first pass met a bay open at one end. The finer second pass looks for such
    // bays only then: in a yard painted all round, its hundreds of probes in the lanes would each
    // measure the lane around them (the most costly step of a box) and find no bay there.
    bool openBaysSeen = false;
    // Ground: the pixels of fills that fit their reach but hold more than a slot (the open
    // asphalt of a yard, a lane). A seed there would fill the same ground again, or a piece of
    // it that a shade cuts off, no bay either: it is not filled, and only a bay open towards the
    // ground is looked for at it. On a box over a whole yard this spares most probes a fill of
    // millions of pixels and its smoothing.
    // A bit a pixel: on a whole 16384² picture, a byte a pixel would be a quarter of a gigabyte.
    std::vector<bool> groundPixels;  // boxReach's row by row; empty until a fill is ground
    const auto groundIndex = [&](int x, int y) {
        return size_t(y - boxReach.y()) * size_t(boxReach.width()) + size_t(x - boxReach.x());
    };
    const auto inGround = [&](Point seed) {
        const QPoint p(roundHalfUp(seed.x), roundHalfUp(seed.y));
        return !groundPixels.empty() && boxReach.contains(p) && groundPixels[groundIndex(p.x(), p.y())];
    };
    const auto markGround = [&](const WandPicture::Fill& f) {
        groundPixels.resize(size_t(boxReach.width()) * size_t(boxReach.height()));
        const QRect marked = f.filled & boxReach;  // the whole fill, as it fits its reach
        for (int y = marked.top(); y <= marked.bottom(); ++y) {
            const uint8_t* row = f.mask.data() + size_t(y - f.window.y()) * size_t(f.window.width());
            for (int x = marked.left(); x <= marked.right(); ++x) {
                if (row[x - f.window.x()])
                    groundPixels[groundIndex(x, y)] = true;
            }
        }
    };

    // The fill at one seed: none when it sits on an edge or runs out of its reach, ground when
    // it lies in the ground or its fill is more than `largest` pixels. A fill that leaks is tried
    // at lower tolerances.
    enum class Found { none, fill, ground };
    const auto fillAt = [&](Point seed, const QRect& reach, qint64 most, qint64 largest) {
        const QRect bounds = reach.adjusted(-2 * k, -2 * k, 2 * k, 2 * k).intersected(whole);
        if (!bounds.contains(roundHalfUp(seed.x), roundHalfUp(seed.y)))
            return Found::none;
        // A seed where the colour changes by more than the tolerance within two pixels sits on
        // an edge (the blurred side of a painted line): the fixed range then takes part of the
        // grain on one side and part of the paint, and the fill is no region of either.
        if (picture.spread(seed, kEdgeRadius) > tolerance)
            return Found::none;
        if (inGround(seed))
            return Found::ground;
        for (double t = tolerance; t >= kLeastTolerance || t == tolerance; t *= kLeakFactor) {
            // Both ways out (past the reach, more than `most` pixels) are known before the fill
            // ends, so a fill that may stop there need not cover the ground beyond. Within the
            // picture, leaving the reach is going past one of its sides that is no picture edge.
            fill = shortcuts ? picture.fill(seed, t, bounds, most, reach, largest)
                             : picture.fill(seed, t, bounds, most, std::nullopt, largest);
            if (!fill.stopped && !escapes(fill.filled, reach) && fill.reached <= most) {
                if (fill.smoothed)
                    return Found::fill;
                markGround(fill);
                return Found::ground;
            }
            if (picture.spread(seed, kEdgeRadius) > t * kLeakFactor)
                break;  // at a lower tolerance the seed would sit on an edge
        }
        return Found::none;
    };

    const grid::MaskSource masks = [&](Point probe, double reach, double largest) {
        QList<grid::CandidateMask> candidates;
        QRect area = boxReach;
        qint64 most = boxPixels;
        if (reach > 0) {
            // The second pass knows how large a bay is: a fill that goes further is no bay.
            area = QRect(QPoint(int(std::floor(probe.x - reach)), int(std::floor(probe.y - reach))),
                         QPoint(int(std::ceil(probe.x + reach)), int(std::ceil(probe.y + reach))))
                       .intersected(boxReach);
            most = std::min(most, qint64(std::ceil(reach * reach)));
        }
        // A probe on a painted line moves off it: the points off the paint at each step, nearest
        // step first (none when the probe is off the paint: moving would find the same region or
        // a neighbour's).
        QList<QList<Point>> steps;
        const bool onPaint = picture.spread(probe, kEdgeRadius) > tolerance;
        for (size_t s = 0; onPaint && s < kEdgeSteps.size(); ++s) {
            const int d = kEdgeSteps[s];
            QList<Point>& offPaint = steps.emplace_back();
            for (const QPoint step : {QPoint(d, 0), QPoint(-d, 0), QPoint(0, d), QPoint(0, -d)}) {
                const Point moved{probe.x + step.x(), probe.y + step.y()};
                if (picture.spread(moved, kEdgeRadius) <= tolerance)
                    offPaint.append(moved);
            }
        }
        Point filledAt = probe;
        const auto slot = qint64(std::floor(largest));
        Found found = fillAt(probe, area, most, slot);
        for (qsizetype s = 0; found == Found::none && s < steps.size(); ++s) {
            for (const Point moved : std::as_const(steps[s])) {
                if ((found = fillAt(moved, area, most, slot)) != Found::none) {
                    filledAt = moved;
                    break;
                }
            }
        }
        // The fill of a bay painted on three sides runs out of its open end into the lane: the
        // bay is then the part of it narrower than the lane, closed across its mouth. Tried
        // where the plain fill failed or found ground, so that a closed bay's fill stays as it
        // is; beside a plain fill it is one more candidate, and the smaller that fits is kept.
        const auto openBayAt = [&](Point seed, qint64 fillPixels) {
            if (reach > 0 && !openBaysSeen) {
                bay.reset();
                return false;
            }
            bay = picture.openBay(seed, tolerance, openReach, fillPixels, shortcuts);
            if (bay && (escapes(bay->filled, area) || bay->reached > most))
                bay.reset();
            openBaysSeen = openBaysSeen || bay.has_value();
            return bay.has_value();
        };
        const auto append = [&candidates](const WandPicture::Fill& f) {
            const auto pixels = std::count_if(f.mask.begin(), f.mask.end(), [](uint8_t v) { return v != 0; });
            candidates.append({f.mask.data(), f.window, qint64(pixels)});
        };
        if (found == Found::fill) {
            append(fill);
            if (openBayAt(filledAt, fill.reached))
                append(*bay);
            return candidates;
        }
        if (found == Found::ground) {
            if (openBayAt(filledAt, std::numeric_limits<qint64>::max()))
                append(*bay);
            return candidates;
        }
        // The probe, or off the paint as above: the first point of each step that is.
        QList<Point> seeds;
        if (!onPaint)
            seeds.append(probe);
        for (const QList<Point>& offPaint : std::as_const(steps))
            if (!offPaint.isEmpty())
                seeds.append(offPaint.first());
        for (const Point seed : std::as_const(seeds)) {
            if (openBayAt(seed, std::numeric_limits<qint64>::max())) {
                append(*bay);
                break;
            }
        }
        return candidates;
    };

    // Whether paint goes on: how far the pixels near a line stray from the ground, at the known
    // line and at the expected one.
    const auto pixel = [&](Point p) -> const uchar* {
        const int x = std::clamp(roundHalfUp(p.x), 0, width - 1);
        const int y = std::clamp(roundHalfUp(p.y), 0, height - 1);
        return rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
    };
    const grid::PaintCheck paint = [&](const grid::PaintQuestion& q) {
        // The ground's colour as the mean of a small patch, so that its grain does not count.
        std::array<int, 3> sum{};
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx, ++n) {
                const uchar* g = pixel({q.ground.x + dx, q.ground.y + dy});
                for (int c = 0; c < 3; ++c)
                    sum[size_t(c)] += g[c];
            }
        }
        const uchar ground[3] = {uchar(sum[0] / n), uchar(sum[1] / n), uchar(sum[2] / n)};
        // Across the lines: the lines are a pitch apart, and may stand a little off where expected.
        const double pitchX = (q.from.x + q.to.x - q.knownFrom.x - q.knownTo.x) / 2;
        const double pitchY = (q.from.y + q.to.y - q.knownFrom.y - q.knownTo.y) / 2;
        const double pitch = std::hypot(pitchX, pitchY);
        if (pitch <= 0)
            return false;
        const Point across{pitchX / pitch, pitchY / pitch};
        const int search = std::max(2, int(std::lround(0.12 * pitch)));
        const auto response = [&](Point a, Point b) {
            QList<int> strays;
            for (int i = 0; i < kLineSamples; ++i) {
                const double f = (i + 0.5) / kLineSamples;
                const Point on{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
                int most = 0;
                for (int s = -search; s <= search; ++s)
                    most = std::max(most, channelGap(pixel({on.x + s * across.x, on.y + s * across.y}), ground));
                strays.append(most);
            }
            std::nth_element(strays.begin(), strays.begin() + kLineSamples / 2, strays.end());
            return strays[kLineSamples / 2];
        };
        const int known = response(q.knownFrom, q.knownTo);
        return known >= kLeastPaintContrast && response(q.from, q.to) >= kPaintShare * known;
    };
    return grid::segmentGrid(points, box, width, height, masks, paint);
}

}  // namespace

grid::GridResult wandGrid(const uchar* rgba, int width, int height, const QList<Point>& points, const GridRect& box,
                          double tolerance) {
    return boxGrid(rgba, width, height, points, box, tolerance, true);
}

grid::GridResult plainWandGrid(const uchar* rgba, int width, int height, const QList<Point>& points,
                               const GridRect& box, double tolerance) {
    return boxGrid(rgba, width, height, points, box, tolerance, false);
}

}  // namespace tarmelo::vision
