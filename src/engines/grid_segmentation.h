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

// The oriented rectangle around a polygon and its own area: what the batch rules compare.
struct BayShape {
    Point centre;
    double area = 0;       // of the polygon itself
    double shortSide = 0;  // of the smallest rectangle around it
    double longSide = 0;
    double angle = 0;  // the short side's direction (radians, −π/2 to π/2): the way a row of such bays runs
    double fill = 0;   // area ÷ (shortSide × longSide): near 1 for a painted bay
};
BayShape bayShape(const Polygon& polygon);

bool insidePolygon(const Polygon& polygon, Point p);

// The typical bay of one box: the median of each measure, the direction from doubled angles so
// that −89° and 89° agree. None with fewer than kMinBatch shapes.
inline constexpr int kMinBatch = 3;
struct TypicalBay {
    double area = 0;
    double shortSide = 0;
    double longSide = 0;
    double angle = 0;
};
std::optional<TypicalBay> typicalBay(const QList<BayShape>& shapes);

// The candidates of one box that are no bay of its kind, by index: one enclosing the centres of
// two or more others (the asphalt around them), one far larger or far smaller than the typical
// bay, one far from a rectangle, and of two that overlap well beyond a shared line, the one
// further from the typical bay. None with too few candidates to tell.
QList<qsizetype> batchOutliers(const QList<Polygon>& polygons);

// Rows of bays: bays of one direction whose centres lie on one line across it, each row's bays
// in order along it. Rows go from the top; a row runs left to right, or top to bottom when it is
// nearer vertical. Built by linking neighbours, so the order holds whatever the row's slant.
QList<QList<qsizetype>> bayRows(const QList<Polygon>& polygons);
void sortReadingOrder(QList<Polygon>& polygons);

// A stretch of paint that row completion asks about: does paint run from `from` to `to` as it does
// along the painted line `knownFrom`–`knownTo`? `ground` lies on bare ground beside the known line.
struct PaintQuestion {
    Point knownFrom;
    Point knownTo;
    Point from;
    Point to;
    Point ground;
};
using PaintCheck = std::function<bool(const PaintQuestion&)>;

// Bays that rows of `polygons` imply but no probe found, as under parked trucks: one at each
// whole pitch of a gap inside a regular row, and beyond either end of a row one a pitch further
// each time `paint` (when given) sees the paint go on to that bay's far line, each turned like
// its own row. Only bays whose centre lies in `region` and in no other bay, and which cover
// hardly any of the others (where two rows run into each other, the gap is the other row's).
QList<Polygon> inferredBays(const QList<Polygon>& polygons, const GridRect& region, const PaintCheck& paint);

// A candidate mask at a probe point: `data` holds window.width() × window.height() bytes, row by
// row, nonzero inside; the mask is zero outside the window. `pixels` counts the set ones.
struct CandidateMask {
    const uint8_t* data = nullptr;
    QRect window;
    qint64 pixels = 0;
};

// The candidate masks at one probe point (none is fine); they stay valid until the next call.
// `reach`, when above 0, is how far from the probe a slot can extend: a mask source may give up
// on a region that goes further. No mask of more than `largest` pixels is kept.
using MaskSource = std::function<QList<CandidateMask>(Point probe, double reach, double largest)>;

// What one grid request counted, for the diagnostic log.
struct Counters {
    int noComp = 0;     // the chosen mask had no component
    int noFit = 0;      // no mask of a fitting size
    int dup = 0;        // a repeat of an accepted slot
    int noContour = 0;  // no outline; the bounding box stands in
    int ok = 0;         // accepted
    int outlier = 0;    // accepted by the rules above, dropped by the batch's typical bay
};

struct GridResult {
    QList<Polygon> polygons;  // in reading order, whole pixels
    int inferred = 0;         // of them, bays that rows imply under something parked
    Counters counters;
    int decoded = 0;       // points that were not skipped
    int secondPoints = 0;  // probe points of the second pass
    QList<double> ratios;  // pixel count ÷ region area of the first 18 candidates, three decimals
};

// Keeps, at each probe point not inside an accepted slot, the smallest candidate between 0.4 %
// and 80 % of the region, its largest component unless it repeats an accepted slot (bounding box
// IoU over 0.4), outlined. Then, the batch as a whole: drops outliers, probes again at the typical
// bay's pitch, completes rows, and sorts the polygons in reading order. `width` × `height` is the
// picture the points and masks belong to.
GridResult segmentGrid(const QList<Point>& points, const GridRect& region, int width, int height,
                       const MaskSource& masks, const PaintCheck& paint = {});

// The two diagnostic log lines of a grid request.
void logGridResult(const char* engine, const GridResult& result, int pointCount);

}  // namespace tarmelo::grid
