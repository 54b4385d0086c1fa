#pragma once

#include "model/document.h"

#include <QRectF>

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

// The least size a fitted label shrinks to, in image pixels: still readable at full size.
inline constexpr double kLabelFloor = 12;

// A slot's label as it is drawn: its font size and the box its ink covers (glyphs with their
// outline), both in image pixels. With `labelFit` on, the size is the largest up to
// labelPixelSize whose box stays inside the slot with a small margin, but not under the floor;
// sizes are taken from a fixed ladder of steps, so labels of similar slots come out alike. Off,
// it is labelPixelSize. Drawing, hit testing and the selection frame all take it from here.
struct LabelFit {
    double size = 0;
    QRectF ink;  // empty for a label that draws nothing
};
LabelFit fitLabel(const Slot& slot, const MapSettings& settings, double imageWidth);

// Banner height in image pixels: width × 0.052, halves rounded up.
int bannerHeight(double imageWidth);

// How far the screenshot sits below the map's top: the banner's height when the banner is placed
// above the picture, else 0. Slots, layers and shapes keep their screenshot coordinates; the map
// is this much taller.
int bannerStrip(const MapSettings& settings, double imageWidth);

// The two ends of a line or arrow; the arrow head is at the second.
std::pair<Point, Point> shapeEndpoints(const Shape& shape);

}  // namespace tarmelo
