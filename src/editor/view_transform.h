#pragma once

#include "model/document.h"

#include <QPointF>
#include <QSizeF>

namespace tarmelo {

// Screen pixels per image pixel and the screen position of the picture's top-left corner.
struct ViewTransform {
    double scale = 1;
    double ox = 0;
    double oy = 0;

    QPointF toScreen(Point p) const { return {p.x * scale + ox, p.y * scale + oy}; }
    Point toImage(QPointF s) const { return {(s.x() - ox) / scale, (s.y() - oy) / scale}; }
};

inline constexpr double kFitMargin = 24;
inline constexpr double kMinScale = 0.05;
inline constexpr double kMaxFitScale = 4;
inline constexpr double kMaxZoomScale = 8;
inline constexpr double kZoomStep = 1.12;

// The whole map centred in an editor area of `area`, 24 pixels from each side: the picture and a
// strip `above` it (a banner placed over the picture), in image pixels.
ViewTransform fitView(QSizeF area, double imageWidth, double imageHeight, double above = 0);

// One wheel step around `pointer`, by 1.12 in or out, within 0.05 to 8; the image point under the
// pointer stays under it.
ViewTransform zoomAt(const ViewTransform& view, QPointF pointer, bool zoomIn);

ViewTransform panBy(const ViewTransform& view, QPointF delta);

}  // namespace tarmelo
