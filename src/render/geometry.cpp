#include "render/geometry.h"

#include "render/item_painting.h"

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tarmelo {

namespace {

// The ink box of `text` in bold `families`, for a font size of 1, around the point the label is
// centred on. Shaping a text is the costly part and labels repeat, so boxes are kept; the drawing
// threads share them.
QRectF unitInk(const QString& families, const QString& text) {
    static QMutex mutex;
    static QHash<QString, QRectF> boxes;
    const QString key = families + QChar(0) + text;
    {
        const QMutexLocker lock(&mutex);
        if (const auto it = boxes.constFind(key); it != boxes.cend())
            return *it;
    }
    // Faces hold font engines, which stay on the thread that made them.
    thread_local std::optional<std::pair<QString, TextFace>> face;
    if (!face || face->first != families)
        face.emplace(families, TextFace(families, 700));
    QRectF ink = face->second.outline(text, kOutlineFontSize, {0, 0}, Qt::AlignHCenter).boundingRect();
    ink = QRectF(ink.topLeft() / kOutlineFontSize, ink.size() / kOutlineFontSize);
    const QMutexLocker lock(&mutex);
    if (boxes.size() > 8192)
        boxes.clear();
    boxes.insert(key, ink);
    return ink;
}

// The least s at which the box s × `unit` around `c`, grown by `margin`, reaches the segment a–b.
// Along the segment that is the largest of four linear functions (one per side of the box), a
// convex function, so its least value lies at an end or where two of them meet.
double reachAt(Point a, Point b, Point c, const QRectF& unit, double margin) {
    struct Linear {
        double at0, slope;
    };
    const double ax = a.x - c.x, ay = a.y - c.y, dx = b.x - a.x, dy = b.y - a.y;
    const std::array<Linear, 4> sides{{
        {(ax - margin) / unit.right(), dx / unit.right()},
        {(-ax - margin) / -unit.left(), -dx / -unit.left()},
        {(ay - margin) / unit.bottom(), dy / unit.bottom()},
        {(-ay - margin) / -unit.top(), -dy / -unit.top()},
    }};
    const auto value = [&](double t) {
        double v = -std::numeric_limits<double>::infinity();
        for (const Linear& f : sides)
            v = std::max(v, f.at0 + t * f.slope);
        return v;
    };
    double least = std::min(value(0), value(1));
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            const double ds = sides[i].slope - sides[j].slope;
            if (ds == 0)
                continue;
            const double t = (sides[j].at0 - sides[i].at0) / ds;
            if (t > 0 && t < 1)
                least = std::min(least, value(t));
        }
    }
    return least;
}

bool insidePolygon(Point p, const Polygon& polygon) {
    bool inside = false;
    for (qsizetype i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y))
            inside = !inside;
    }
    return inside;
}

// Fitted sizes are the full size divided by this, again and again.
constexpr double kLadderStep = 1.04;

}  // namespace

double unitScale(double imageWidth) { return imageWidth / 1024.0; }

Point polygonCentroid(const Polygon& points) {
    const qsizetype n = points.size();
    if (n == 0)
        return {};
    double area = 0, sx = 0, sy = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % n];
        const double c = a.x * b.y - b.x * a.y;
        area += c;
        sx += (a.x + b.x) * c;
        sy += (a.y + b.y) * c;
    }
    area /= 2;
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

LabelFit fitLabel(const Slot& slot, const MapSettings& settings, double imageWidth) {
    const double full = labelPixelSize(settings, imageWidth);
    const Point at = labelPosition(slot);
    if (slot.label.isEmpty() || !std::isfinite(full) || !(full > 0) || !std::isfinite(at.x) || !std::isfinite(at.y))
        return {full, {}};
    QRectF unit = unitInk(settings.fontFamily, slot.label);
    if (unit.isEmpty())
        return {full, {}};  // blank glyphs only
    // The outline is centred on the glyph edges: half of it lies outside. The box keeps the
    // centre inside, so every side is a positive distance from it.
    const double rim = std::max(0.0, settings.labelStrokeWidth / 100) / 2;
    unit.adjust(-rim, -rim, rim, rim);
    unit |= QRectF(-1e-3, -1e-3, 2e-3, 2e-3);
    const auto placed = [&](double size) {
        return QRectF(at.x + unit.x() * size, at.y + unit.y() * size, unit.width() * size, unit.height() * size);
    };

    double size = full;
    if (settings.labelFit) {
        const double floor = std::min(full, kLabelFloor);
        // Clear of the slot's own outline, which lies half inside it, by one more unit.
        const double margin = (std::max(0.0, settings.strokeWidth) / 2 + 1) * unitScale(imageWidth);
        double room = 0;
        if (slot.points.size() >= 3 && insidePolygon(at, slot.points)) {
            room = std::numeric_limits<double>::infinity();
            for (qsizetype i = 0, j = slot.points.size() - 1; i < slot.points.size(); j = i++)
                room = std::min(room, reachAt(slot.points[j], slot.points[i], at, unit, margin));
        }
        if (room >= full) {
            size = full;
        } else if (!(room > floor)) {
            size = floor;
        } else {
            // The first rung of the ladder that fits.
            const double rungs = std::ceil(std::log(full / room) / std::log(kLadderStep) + 1e-9);
            size = std::max(floor, full / std::pow(kLadderStep, rungs));
        }
    }
    return {size, placed(size)};
}

int bannerStrip(const MapSettings& settings, double imageWidth) {
    return settings.showHeader && settings.bannerAbove ? bannerHeight(imageWidth) : 0;
}

int bannerHeight(double imageWidth) { return static_cast<int>(std::floor(imageWidth * 0.052 + 0.5)); }

std::pair<Point, Point> shapeEndpoints(const Shape& s) {
    if (s.diag == QLatin1String("trbl"))
        return {{s.x + s.width, s.y}, {s.x, s.y + s.height}};
    return {{s.x, s.y}, {s.x + s.width, s.y + s.height}};
}

}  // namespace tarmelo
