#include "engines/grid_segmentation.h"

#include "engines/vision_algorithms.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarmelo::grid {

namespace {

constexpr double kAiSide = 1024;
constexpr double kMinSpacing = 22;
constexpr int kMinCells = 2;
constexpr int kMaxCells = 12;
constexpr double kMinRegionSide = 6;
constexpr double kMinShare = 0.004;
constexpr double kMaxShare = 0.8;
constexpr double kRepeatIoU = 0.4;
constexpr int kLoggedRatios = 18;

// Moore neighbourhood, clockwise from west (y grows downwards).
constexpr int kDx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

int directionOf(int dx, int dy) {
    for (int d = 0; d < 8; ++d) {
        if (kDx[d] == dx && kDy[d] == dy)
            return d;
    }
    return 0;
}

double distanceFromChord(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    return std::abs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
}

Point vertexMean(const Polygon& polygon) {
    double x = 0;
    double y = 0;
    for (const Point& p : polygon) {
        x += p.x;
        y += p.y;
    }
    const double n = polygon.isEmpty() ? 1 : double(polygon.size());
    return {x / n, y / n};
}

Polygon boxPolygon(const PixelBox& b) {
    return {{double(b.minX), double(b.minY)},
            {double(b.maxX), double(b.minY)},
            {double(b.maxX), double(b.maxY)},
            {double(b.minX), double(b.maxY)}};
}

}  // namespace

double aiInputScale(int width, int height) {
    const int longer = std::max(width, height);
    return longer > 0 ? std::min(1.0, kAiSide / longer) : 1.0;
}

std::optional<ProbeGrid> probeGrid(double x, double y, double width, double height, double scale) {
    ProbeGrid grid;
    grid.region = {x * scale, y * scale, (x + width) * scale, (y + height) * scale};
    const double w = grid.region.x1 - grid.region.x0;
    const double h = grid.region.y1 - grid.region.y0;
    if (!(w >= kMinRegionSide) || !(h >= kMinRegionSide))
        return std::nullopt;
    grid.spacing = std::max(kMinSpacing, std::min(w, h) / 8);
    grid.columns = std::clamp(vision::roundHalfUp(w / grid.spacing), kMinCells, kMaxCells);
    grid.rows = std::clamp(vision::roundHalfUp(h / grid.spacing), kMinCells, kMaxCells);
    grid.points.reserve(grid.rows * grid.columns);
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column)
            grid.points.append(
                {grid.region.x0 + (column + 0.5) / grid.columns * w, grid.region.y0 + (row + 0.5) / grid.rows * h});
    }
    return grid;
}

double bboxIoU(const PixelBox& a, const PixelBox& b) {
    const double overlapW = std::max(0, std::min(a.maxX, b.maxX) - std::max(a.minX, b.minX));
    const double overlapH = std::max(0, std::min(a.maxY, b.maxY) - std::max(a.minY, b.minY));
    const double overlap = overlapW * overlapH;
    const double areaA = double(a.maxX - a.minX) * (a.maxY - a.minY);
    const double areaB = double(b.maxX - b.minX) * (b.maxY - b.minY);
    const double unionArea = areaA + areaB - overlap;
    return unionArea > 0 ? overlap / unionArea : 0;
}

std::optional<Component> largestComponent(const uint8_t* mask, int width, int height) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const size_t n = size_t(width) * size_t(height);
    const size_t w = size_t(width);
    // Fills the 4-connected component at `start`, marking it in `seen`; `each` sees every pixel.
    std::vector<size_t> stack;
    const auto fill = [&](size_t start, auto&& seen, auto&& each) {
        seen(start);
        stack.push_back(start);
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            const int x = int(i % w);
            const int y = int(i / w);
            each(x, y);
            const auto visit = [&](size_t j) {
                if (mask[j] && seen(j))
                    stack.push_back(j);
            };
            if (x > 0)
                visit(i - 1);
            if (x + 1 < width)
                visit(i + 1);
            if (y > 0)
                visit(i - w);
            if (y + 1 < height)
                visit(i + w);
        }
    };

    std::vector<uint8_t> visited(n, 0);
    const auto markVisited = [&visited](size_t j) { return !std::exchange(visited[j], uint8_t(1)); };
    size_t bestStart = n;
    Component best;
    for (size_t start = 0; start < n; ++start) {
        if (!mask[start] || visited[start])
            continue;
        qint64 pixels = 0;
        PixelBox box{width, height, -1, -1};
        fill(start, markVisited, [&](int x, int y) {
            ++pixels;
            box.minX = std::min(box.minX, x);
            box.maxX = std::max(box.maxX, x);
            box.minY = std::min(box.minY, y);
            box.maxY = std::max(box.maxY, y);
        });
        if (pixels > best.pixels) {
            bestStart = start;
            best.pixels = pixels;
            best.box = box;
        }
    }
    if (bestStart == n)
        return std::nullopt;

    // The winner once more, into its own grid.
    best.cells.assign(size_t(best.width()) * size_t(best.height()), 0);
    const PixelBox b = best.box;
    const size_t bw = size_t(best.width());
    const auto cell = [&](size_t j) -> uint8_t& {
        return best.cells[(j / w - size_t(b.minY)) * bw + (j % w - size_t(b.minX))];
    };
    fill(
        bestStart, [&](size_t j) { return !std::exchange(cell(j), uint8_t(1)); }, [](int, int) {});
    return best;
}

std::optional<QList<QPoint>> traceContour(const uint8_t* grid, int width, int height) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const size_t n = size_t(width) * size_t(height);
    size_t first = 0;
    while (first < n && !grid[first])
        ++first;
    if (first == n)
        return std::nullopt;

    const auto isSet = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && grid[size_t(y) * size_t(width) + size_t(x)];
    };
    const QPoint start(int(first % size_t(width)), int(first / size_t(width)));
    QList<QPoint> outline{start};
    QPoint current = start;
    QPoint back(start.x() - 1, start.y());  // west of the topmost-leftmost pixel: never set
    const qint64 limit = qint64(width) * height * 4;
    for (qint64 step = 0; step < limit; ++step) {
        const int d = directionOf(back.x() - current.x(), back.y() - current.y());
        int found = -1;
        for (int k = 1; k <= 8; ++k) {
            const int dir = (d + k) % 8;
            if (isSet(current.x() + kDx[dir], current.y() + kDy[dir])) {
                found = dir;
                break;
            }
        }
        if (found < 0)
            break;  // an isolated pixel
        const int before = (found + 7) % 8;
        back = QPoint(current.x() + kDx[before], current.y() + kDy[before]);
        current += QPoint(kDx[found], kDy[found]);
        outline.append(current);
        if (current == start)
            break;
    }
    if (outline.size() < 3)
        return std::nullopt;
    return outline;
}

Polygon douglasPeucker(const Polygon& points, double tolerance) {
    const qsizetype n = points.size();
    if (n < 3)
        return points;
    // The recursion, unrolled: an outline of a large slot has thousands of points.
    std::vector<char> keep(size_t(n), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<qsizetype, qsizetype>> spans{{0, n - 1}};
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        double farthest = 0;
        qsizetype index = -1;
        for (qsizetype i = a + 1; i < b; ++i) {
            const double d = distanceFromChord(points[i], points[a], points[b]);
            if (d > farthest) {
                farthest = d;
                index = i;
            }
        }
        if (index >= 0 && farthest > tolerance) {
            keep[size_t(index)] = 1;
            spans.push_back({a, index});
            spans.push_back({index, b});
        }
    }
    Polygon out;
    for (qsizetype i = 0; i < n; ++i) {
        if (keep[size_t(i)])
            out.append(points[i]);
    }
    return out;
}

std::optional<Polygon> outlinePolygon(const QList<QPoint>& outline, QPoint offset) {
    Polygon points;
    points.reserve(outline.size());
    for (const QPoint& p : outline)
        points.append({double(p.x() + offset.x()), double(p.y() + offset.y())});
    Polygon simplified = douglasPeucker(points, std::max(2.0, 0.01 * double(outline.size())));
    if (simplified.size() > 1 && simplified.back() == simplified.front())
        simplified.removeLast();
    if (simplified.size() < 3)
        return std::nullopt;
    return simplified;
}

void sortReadingOrder(QList<Polygon>& polygons, double rowTolerance) {
    QList<Point> means;
    means.reserve(polygons.size());
    for (const Polygon& p : polygons)
        means.append(vertexMean(p));
    const auto before = [rowTolerance](const Point& a, const Point& b) {
        if (std::abs(a.y - b.y) > rowTolerance)
            return a.y < b.y;
        return a.x < b.x;
    };
    for (qsizetype i = 1; i < polygons.size(); ++i) {
        for (qsizetype j = i; j > 0 && before(means[j], means[j - 1]); --j) {
            polygons.swapItemsAt(j, j - 1);
            means.swapItemsAt(j, j - 1);
        }
    }
}

GridResult segmentGrid(const QList<Point>& points, const GridRect& region, int width, int height, double rowTolerance,
                       const MaskSource& masks) {
    GridResult result;
    const double area = std::max(1.0, (region.x1 - region.x0) * (region.y1 - region.y0));
    const double smallest = kMinShare * area;
    const double largest = kMaxShare * area;
    std::vector<Component> accepted;

    for (const Point& probe : points) {
        const int px = vision::roundHalfUp(probe.x);
        const int py = vision::roundHalfUp(probe.y);
        const bool inside = px >= 0 && py >= 0 && px < width && py < height;
        if (inside && std::any_of(accepted.begin(), accepted.end(), [px, py](const Component& c) {
                return c.contains(px, py);
            }))
            continue;
        ++result.decoded;

        const QList<CandidateMask> candidates = masks(probe);
        const CandidateMask* chosen = nullptr;
        for (const CandidateMask& m : candidates) {
            if (result.ratios.size() < kLoggedRatios)
                result.ratios.append(std::round(double(m.pixels) / area * 1000) / 1000);
            if (m.pixels >= smallest && m.pixels <= largest && (!chosen || m.pixels < chosen->pixels))
                chosen = &m;
        }
        if (!chosen) {
            ++result.counters.noFit;
            continue;
        }
        std::optional<Component> component =
            largestComponent(chosen->data, chosen->window.width(), chosen->window.height());
        if (!component) {
            ++result.counters.noComp;
            continue;
        }
        const QPoint offset = chosen->window.topLeft();
        component->box = {component->box.minX + offset.x(), component->box.minY + offset.y(),
                          component->box.maxX + offset.x(), component->box.maxY + offset.y()};
        const PixelBox box = component->box;
        if (std::any_of(accepted.begin(), accepted.end(),
                        [&box](const Component& c) { return bboxIoU(box, c.box) > kRepeatIoU; })) {
            ++result.counters.dup;
            continue;
        }

        std::optional<Polygon> polygon;
        if (const auto outline = traceContour(component->cells.data(), component->width(), component->height()))
            polygon = outlinePolygon(*outline, QPoint(box.minX, box.minY));
        if (!polygon) {
            polygon = boxPolygon(box);
            ++result.counters.noContour;
        }
        ++result.counters.ok;
        accepted.push_back(std::move(*component));
        result.polygons.append(std::move(*polygon));
    }
    sortReadingOrder(result.polygons, rowTolerance);
    return result;
}

void logGridResult(const char* engine, const GridResult& result, int pointCount) {
    const Counters& c = result.counters;
    qCInfo(lcEngines, "%s grid: decoded %d/%d points, %d slots (noComp=%d noFit=%d dup=%d noContour=%d ok=%d)", engine,
           result.decoded, pointCount, int(result.polygons.size()), c.noComp, c.noFit, c.dup, c.noContour, c.ok);
    QStringList ratios;
    for (double r : result.ratios)
        ratios << QString::number(r, 'f', 3);
    qCInfo(lcEngines, "%s grid: mask ratios %s", engine, qPrintable(ratios.join(QLatin1Char(' '))));
}

}  // namespace tarmelo::grid
