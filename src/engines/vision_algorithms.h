#pragma once

#include "model/geometry.h"

#include <QList>
#include <QRect>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tarmelo::vision {

// The classical recognition steps on raw buffers, wrapped without a copy. Callers check that the
// buffers hold width × height pixels (4 bytes each for RGBA, 1 for masks); OpenCV failures
// (a seed outside the picture, say) leave as exceptions. Result points are whole pixels.

// Nearest integer, halves up.
int roundHalfUp(double value);

// Structuring element sizes of the wand's and the contour's smoothing (always odd).
int wandKernelSize(int width, int height);
int contourKernelSize(int width, int height);

// Closing, then opening, of a 0/255 mask with a k × k square (k odd): the wand's smoothing. The
// mask's outside counts as neither set nor clear, as with OpenCV's default border.
void smoothMask(uint8_t* mask, int width, int height, int k);

// Each pixel of a 0/nonzero mask against its distance to the nearest zero pixel as
// cv::distanceTransform measures it (DIST_L2 on a 5 × 5 mask; pixels off the mask are no zero):
// `out` is 255 where that distance exceeds `radius` (`beyond`) or where it does not (not
// `beyond`), else 0. The open-bay cut's lane test, without a plane of distances. Without `avx2`,
// the steps processors without AVX2 take, wherever it runs.
void compareDistance(const uint8_t* mask, int width, int height, float radius, uint8_t* out, bool beyond,
                     bool avx2 = true);

// Score factor for a candidate whose bounding box touches `borders` picture borders.
double borderFactor(int borders);

struct YardCandidate {
    Polygon polygon;
    double score = 0;
    int borders = 0;  // picture borders its bounding box touches
};

// Every smooth, roughly polygonal region that passes the filters, best score first (equal
// scores in contour order).
QList<YardCandidate> yardCandidates(const uchar* rgba, int width, int height);
// The three best of them: what "detect" answers.
QList<Polygon> detectYards(const uchar* rgba, int width, int height);

// The wand's picture: converted and blurred once, then filled at as many seeds as asked.
// `Blur::OnDemand` converts and blurs it a tile at a time, as the steps first read there, with the
// values the whole picture's blur gives: a fill of one bay on a large screenshot pays for the
// ground around that bay only. `rgba` must then outlive the picture.
class WandPicture {
public:
    enum class Blur { Whole, OnDemand };
    WandPicture(const uchar* rgba, int width, int height, Blur blur = Blur::Whole);
    ~WandPicture();
    WandPicture(const WandPicture&) = delete;
    WandPicture& operator=(const WandPicture&) = delete;

    // One fill: the pixels whose blurred colour lies within `tolerance` of the seed's, reached
    // from the seed through their eight neighbours without leaving `bounds`, then closed and
    // opened with the wand's kernel. A fill that reaches more than `maxReached` pixels is not
    // smoothed: its mask stays empty.
    //
    // Given `stayWithin`, a fill that reaches more than `maxReached` pixels or any pixel outside
    // `stayWithin` stops there, `stopped` set: a caller with no use for such a region learns it
    // without filling the rest of the ground. `filled` and `reached` then count only what the
    // fill reached before it stopped. A fill of more than `smoothUpTo` pixels (and no more than
    // `maxReached`) is left as it was filled: `smoothed` is false. Fills of one picture must not
    // run at once.
    struct Fill {
        std::vector<uint8_t> mask;  // window.width() × window.height(), 255 inside, row by row
        QRect window;               // where the mask lies; zero outside it
        QRect filled;               // the bounding box of the fill before smoothing
        qint64 reached = 0;         // the pixels the fill reached before smoothing
        bool stopped = false;
        bool smoothed = false;
    };
    Fill fill(Point seed, double tolerance, const QRect& bounds, qint64 maxReached = std::numeric_limits<qint64>::max(),
              const std::optional<QRect>& stayWithin = std::nullopt,
              qint64 smoothUpTo = std::numeric_limits<qint64>::max()) const;
    // The bay around `seed` when its fill runs out of the bay's open end, as in a bay painted on
    // three sides and open towards the lane: the part of the fill too narrow for a disc a little
    // wider than the bay at the seed, closed straight across its mouth (the line through the ends
    // of its side lines), then smoothed as a fill is. Only pixels of `within` are read. None when
    // the seed's region is no such bay: open ground, a lane, a bay closed on all sides, or one
    // whose whole fill (`fillPixels`, when known) is no larger than a bay. `quick` settles a seed
    // in the lane on the ground around it before looking at the whole window, and measures the
    // lane with a distance transform of its own: the same answer sooner; without it, the plain
    // steps it is checked against. Like fills, calls on one picture must not run at once (they
    // share its working planes).
    std::optional<Fill> openBay(Point seed, double tolerance, const QRect& within,
                                qint64 fillPixels = std::numeric_limits<qint64>::max(), bool quick = true) const;
    // How far the blurred colours within `radius` pixels of the seed stray from the seed's own,
    // in the channel that strays most.
    int spread(Point seed, int radius) const;

    int width() const;
    int height() const;
    int kernel() const;  // the smoothing kernel's size

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The magic wand: the region around `seed` whose blurred colour lies within `tolerance` of the
// seed's own; none when it covers less than 0.2 % or more than 80 % of the picture.
std::optional<Polygon> wandRegion(const uchar* rgba, int width, int height, Point seed, double tolerance);

// The outline of the largest region of a 0/nonzero mask, smoothed and simplified; none when
// there is no region of at least 0.08 % of the mask.
std::optional<Polygon> maskOutline(const uchar* mask, int width, int height);

}  // namespace tarmelo::vision
