#pragma once

#include "model/geometry.h"

#include <QList>

#include <optional>

namespace tarmelo::vision {

// The classical recognition steps on raw buffers, wrapped without a copy. Callers check that the
// buffers hold width × height pixels (4 bytes each for RGBA, 1 for masks); OpenCV failures
// (a seed outside the picture, say) leave as exceptions. Result points are whole pixels.

// Nearest integer, halves up.
int roundHalfUp(double value);

// Structuring element sizes of the wand's and the contour's smoothing (always odd).
int wandKernelSize(int width, int height);
int contourKernelSize(int width, int height);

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

// The magic wand: the region around `seed` whose blurred colour lies within `tolerance` of the
// seed's own; none when it covers less than 0.2 % or more than 80 % of the picture.
std::optional<Polygon> wandRegion(const uchar* rgba, int width, int height, Point seed, double tolerance);

// The outline of the largest region of a 0/nonzero mask, smoothed and simplified; none when
// there is no region of at least 0.08 % of the mask.
std::optional<Polygon> maskOutline(const uchar* mask, int width, int height);

}  // namespace tarmelo::vision
