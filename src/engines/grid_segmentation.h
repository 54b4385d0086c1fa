#pragma once

#include "engines/engine_message.h"
#include "model/geometry.h"

#include <QList>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tarmelo::grid {

// Box recognition from a grid of probe points, shared by the AI engine (a decoded mask per point)
// and the vision engine (a wand fill per point): which masks become slots, their outlines and
// their order. Pure functions on raw buffers; safe on any thread.

// The AI engine's picture side: min(1, 1024 ÷ the longer side). The classic grid lays the same
// probe grid over the full picture through it.
double aiInputScale(int width, int height);

// Reading-order row tolerance, in pixels of a picture at the AI input scale.
inline constexpr double kRowTolerance = 40;

// The probe points for a box of x, y, width, height image pixels, laid out in the box reduced by
// `scale`: the region's corners and the points in reduced pixels. None when the reduced box is
// under 6 pixels on a side.
struct ProbeGrid {
    GridRect region;
    QList<Point> points;  // row by row from the top, left to right
    int columns = 0;
    int rows = 0;
    double spacing = 0;
};
std::optional<ProbeGrid> probeGrid(double x, double y, double width, double height, double scale);

// A bounding box of inclusive pixel indices.
struct PixelBox {
    int minX = 0;
    int minY = 0;
    int maxX = 0;
    int maxY = 0;
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// Overlap over union, extents taken as index differences (a one-pixel box has no area).
double bboxIoU(const PixelBox& a, const PixelBox& b);

// One 4-connected component of a mask. Its grid covers only its bounding box: the same as a
// full-size grid holding nothing else, at a fraction of the memory when many are kept.
struct Component {
    PixelBox box;
    qint64 pixels = 0;
    std::vector<uint8_t> cells;  // (maxX − minX + 1) × (maxY − minY + 1), 1 inside, row by row

    int width() const { return box.maxX - box.minX + 1; }
    int height() const { return box.maxY - box.minY + 1; }
    bool contains(int x, int y) const {
        return x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY
               && cells[size_t(y - box.minY) * size_t(width()) + size_t(x - box.minX)];
    }
};

// The component of `mask` (width × height, nonzero inside) with the most pixels, the first found
// in row order among equal ones; none for an empty mask.
std::optional<Component> largestComponent(const uint8_t* mask, int width, int height);

// The outline of the first set pixel's region by Moore-neighbour tracing, starting at that pixel
// and ending at it again (so it repeats the start), or after width × height × 4 steps; none when
// the outline has fewer than 3 points.
std::optional<QList<QPoint>> traceContour(const uint8_t* grid, int width, int height);

// Douglas–Peucker simplification. A chord whose ends coincide, as they do for a closed outline
// from traceContour (and where an outline passes a pixel twice), measures plain distance from
// that point: a closed outline then splits at its point farthest from the start and keeps both
// ends, so the result is closed as well.
Polygon douglasPeucker(const Polygon& points, double tolerance);

// A traced outline as a slot polygon: simplified at max(2, 1 % of its points), without the
// closing point that repeats the first. None when fewer than three vertices remain (a component
// without area).
std::optional<Polygon> outlinePolygon(const QList<QPoint>& outline, QPoint offset);

// Rows from the top, left to right within a row: a goes before b when their vertex means lie
// more than `rowTolerance` apart vertically and a's is higher, or else when a's lies further left.
// That rule is not transitive, so this is a stable insertion sort rather than std::sort.
void sortReadingOrder(QList<Polygon>& polygons, double rowTolerance);

// A candidate mask at a probe point: `data` holds window.width() × window.height() bytes, row by
// row, nonzero inside; the mask is zero outside the window. `pixels` counts the set ones.
struct CandidateMask {
    const uint8_t* data = nullptr;
    QRect window;
    qint64 pixels = 0;
};

// The candidate masks at one probe point (none is fine); they stay valid until the next call.
using MaskSource = std::function<QList<CandidateMask>(Point probe)>;

// What one grid request counted, for the diagnostic log.
struct Counters {
    int noComp = 0;     // the chosen mask had no component
    int noFit = 0;      // no mask of a fitting size
    int dup = 0;        // a repeat of an accepted slot
    int noContour = 0;  // no outline; the bounding box stands in
    int ok = 0;         // accepted
};

struct GridResult {
    QList<Polygon> polygons;  // in reading order, whole pixels
    Counters counters;
    int decoded = 0;       // points that were not skipped
    QList<double> ratios;  // pixel count ÷ region area of the first 18 candidates, three decimals
};

// Keeps, at each probe point not inside an accepted slot, the smallest candidate between 0.4 %
// and 80 % of the region, its largest component unless it repeats an accepted slot (bounding box
// IoU over 0.4), outlined; then sorts the polygons in reading order. `width` × `height` is the
// picture the points and masks belong to.
GridResult segmentGrid(const QList<Point>& points, const GridRect& region, int width, int height, double rowTolerance,
                       const MaskSource& masks);

// The two diagnostic log lines of a grid request.
void logGridResult(const char* engine, const GridResult& result, int pointCount);

}  // namespace tarmelo::grid
