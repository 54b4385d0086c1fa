#pragma once

#include <QList>

namespace tarmelo {

// A vertex in image pixels: origin top-left, y downwards.
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Closed implicitly.
using Polygon = QList<Point>;

}  // namespace tarmelo
