#pragma once

#include "model/document.h"

#include <utility>

namespace tarmelo {

// Style sizes are given for a 1024-pixel-wide screenshot: width ÷ 1024.
double unitScale(double imageWidth);

// Area centroid of a closed polygon; the mean of the vertices when the area is (near) zero.
Point polygonCentroid(const Polygon& points);

// Where a slot's label sits: the centroid plus the slot's label offset.
Point labelPosition(const Slot& slot);

// Label font size in image pixels.
double labelPixelSize(const MapSettings& settings, double imageWidth);

// Banner height in image pixels: width × 0.052, halves rounded up.
int bannerHeight(double imageWidth);

// The two ends of a line or arrow; the arrow head is at the second.
std::pair<Point, Point> shapeEndpoints(const Shape& shape);

}  // namespace tarmelo
