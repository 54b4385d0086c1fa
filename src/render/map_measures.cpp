/*
 * Geometry for the map's style: sizes scaled to a 1024-pixel-wide image, slot label placement,
 * banner height and the ends of lines and arrows.
 */
#include "render/map_measures.h"

#include <cmath>

namespace tarmelo {

double unitScale(double imageWidth) { return imageWidth / 1024.0; }

Point polygonCentroid(const Polygon& points) {
    const qsizetype n = points.size();
    if (n == 0)
        return {};
    double area = 0, sx = 0, sy = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % n];
        // Shoelace terms; the area is signed, and dividing by 6 × area cancels the sign of
        // clockwise polygons.
        const double c = a.x * b.y - b.x * a.y;
        area += c;
        sx += (a.x + b.x) * c;
        sy += (a.y + b.y) * c;
    }
    area /= 2;
    // Collinear or repeated vertices give no area to divide by.
    if (std::abs(area) < 1e-6) {
        Point mean;
        for (const Point& p : points) {
            mean.x += p.x;
            mean.y += p.y;
        }
        return {mean.x / n, mean.y / n};
    }
    return {sx / (6 * area), sy / (6 * area)};
}

Point labelPosition(const Slot& slot) {
    const Point c = polygonCentroid(slot.points);
    const Point off = slot.labelOffset.value_or(Point{});
    return {c.x + off.x, c.y + off.y};
}

double labelPixelSize(const MapSettings& settings, double imageWidth) {
    return settings.labelSize * unitScale(imageWidth);
}

// A 1024-pixel width gives floor(53.248 + 0.5) = 53.
int bannerHeight(double imageWidth) { return static_cast<int>(std::floor(imageWidth * 0.052 + 0.5)); }

std::pair<Point, Point> shapeEndpoints(const Shape& s) {
    // "trbl" runs top-right to bottom-left; any other value runs top-left to bottom-right.
    if (s.diag == QLatin1String("trbl"))
        return {{s.x + s.width, s.y}, {s.x, s.y + s.height}};
    return {{s.x, s.y}, {s.x + s.width, s.y + s.height}};
}

}  // namespace tarmelo
