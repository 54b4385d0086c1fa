#include "engines/grid_segmentation.h"

#include "engines/vision_algorithms.h"

#include <opencv2/imgproc.hpp>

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

// The batch rules, as shares of the typical bay. A bay found with a bit of the line or a truck's
// shadow differs from the median by a fifth or so; the asphalt around a row is several bays, a
// piece of a truck or of the gap beside it under half of one.
constexpr double kLargestShare = 1.8;
constexpr double kSmallestShare = 0.5;
// A painted bay fills most of the rectangle around it; the asphalt around a parked truck is a
// ring or a U, far from it.
constexpr double kLeastFill = 0.7;
// A truck inside a bay is narrower and shorter than the bay by its margins on every side; a bay
// found whole is within a tenth of the typical on each.
constexpr double kLeastSideShare = 0.8;
// A region that holds the centres of this many others is the ground around them, not a bay.
constexpr int kEnclosedCentres = 2;
// Bays side by side stand their width plus a line apart; a truck in a bay stands a bay's pitch
// from its neighbour, half again its own width.
constexpr double kMostTiling = 1.3;
// Outlines of bays side by side meet at most along a line's width; two that share more than
// this share of the smaller are no two bays side by side (one ran past a line into the other).
constexpr double kMostShared = 0.1;

// The second pass: probes this share of the typical bay's short side apart, so that at least one
// lands well inside each bay at any turn (a square lattice always has a point in a circle of
// √2 × its pitch), and at most this many of them.
constexpr double kSecondPitch = 0.6;
constexpr int kMaxSecondPoints = 1600;
// How far from a probe its bay can reach, in typical long sides.
constexpr double kReach = 1.5;

// Rows: centres of one row lie on a line across the bays; the next row is a bay's depth away.
constexpr double kSameDirection = 15 * M_PI / 180;
constexpr double kRowGap = 0.45;  // of the typical long side, across the row
// A gap along a row is regular when it is within this share of a whole number of pitches, and is
// filled only up to this many bays; a longer one is a lane or another yard.
constexpr double kPitchSlack = 0.25;
constexpr int kMostInferredInAGap = 4;
// The pitch is read from neighbours closer than this many short sides.
constexpr double kNeighbourPitch = 1.6;
// The stretch of a line checked for paint, as a share of the bay's depth, about the row's axis.
constexpr double kLineSpan = 0.7;
// A shape this close to square has no direction of its own: its rows are taken as level.
constexpr double kLeastElongation = 1.25;
// A bay inferred in a regular row stands a line's width from its neighbours and covers none of
// them; one that covers more than this share of itself with bays already there stands where
// another row's paint runs across its own, as where two rows meet at a slant.
constexpr double kMostInferredCover = 0.03;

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

Polygon boxPolygon(const PixelBox& b) {
    return {{double(b.minX), double(b.minY)},
            {double(b.maxX), double(b.minY)},
            {double(b.maxX), double(b.maxY)},
            {double(b.minX), double(b.maxY)}};
}

double median(QList<double> values) {
    if (values.isEmpty())
        return 0;
    const auto mid = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

// The difference of two row directions, which are the same half a turn apart.
double directionGap(double a, double b) {
    const double d = std::fmod(std::abs(a - b), M_PI);
    return std::min(d, M_PI - d);
}

// The mean of directions that are the same half a turn apart, by doubled angles.
double meanDirection(const QList<double>& angles) {
    double c = 0;
    double s = 0;
    for (double a : angles) {
        c += std::cos(2 * a);
        s += std::sin(2 * a);
    }
    return std::atan2(s, c) / 2;
}

double polygonArea(const Polygon& polygon) {
    double twice = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2;
}

// A rectangle of the given sides about `centre`, its `shortSide` along `angle`.
Polygon rectangleAt(Point centre, double angle, double shortSide, double longSide) {
    const Point u{std::cos(angle) * shortSide / 2, std::sin(angle) * shortSide / 2};
    const Point n{-std::sin(angle) * longSide / 2, std::cos(angle) * longSide / 2};
    Polygon out;
    for (const auto& [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
        out.append({std::round(centre.x + a * u.x + b * n.x), std::round(centre.y + a * u.y + b * n.y)});
    return out;
}

// The pixels a polygon's bounding box spans.
cv::Rect pixelBounds(const Polygon& polygon) {
    double x0 = polygon[0].x, y0 = polygon[0].y, x1 = x0, y1 = y0;
    for (const Point& p : polygon) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    const cv::Point from(int(std::floor(x0)), int(std::floor(y0)));
    return {from, cv::Point(int(std::ceil(x1)) + 1, int(std::ceil(y1)) + 1)};
}

// The share of `polygon`'s area that `others` cover, rasterised at one pixel.
double coveredShare(const Polygon& polygon, const QList<Polygon>& others) {
    if (polygon.size() < 3)
        return 0;
    const cv::Rect bounds = pixelBounds(polygon);
    const auto raster = [&bounds](const Polygon& p, cv::Mat& into) {
        std::vector<cv::Point> points;
        points.reserve(size_t(p.size()));
        for (const Point& v : p)
            points.emplace_back(int(std::lround(v.x)) - bounds.x, int(std::lround(v.y)) - bounds.y);
        cv::fillPoly(into, std::vector<std::vector<cv::Point>>{points}, cv::Scalar(255));
    };
    cv::Mat own = cv::Mat::zeros(bounds.size(), CV_8UC1);
    cv::Mat cover = cv::Mat::zeros(bounds.size(), CV_8UC1);
    raster(polygon, own);
    for (const Polygon& other : others) {
        if (other.size() >= 3 && (pixelBounds(other) & bounds).area() > 0)
            raster(other, cover);
    }
    const int area = cv::countNonZero(own);
    cv::bitwise_and(own, cover, cover);
    return area > 0 ? double(cv::countNonZero(cover)) / area : 0;
}

// Coordinates along a row (t) and across it (n) for direction `angle`, and back.
struct RowFrame {
    double angle = 0;
    Point u;  // along
    Point n;  // across, pointing down the picture
    explicit RowFrame(double a) : angle(a), u{std::cos(a), std::sin(a)}, n{-std::sin(a), std::cos(a)} {}
    double along(Point p) const { return p.x * u.x + p.y * u.y; }
    double across(Point p) const { return p.x * n.x + p.y * n.y; }
    Point at(double t, double s) const { return {t * u.x + s * n.x, t * u.y + s * n.y}; }
};

// Groups of shapes of one direction, each with its mean direction.
struct DirectionGroup {
    QList<qsizetype> members;
    double angle = 0;
};
QList<DirectionGroup> directionGroups(const QList<BayShape>& shapes) {
    QList<DirectionGroup> groups;
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        DirectionGroup* home = nullptr;
        for (DirectionGroup& g : groups) {
            if (directionGap(g.angle, shapes[i].angle) <= kSameDirection) {
                home = &g;
                break;
            }
        }
        if (!home) {
            groups.append(DirectionGroup{});
            home = &groups.last();
        }
        home->members.append(i);
        QList<double> angles;
        for (qsizetype m : home->members)
            angles.append(shapes[m].angle);
        home->angle = meanDirection(angles);
    }
    return groups;
}

// The rows of one direction group: split across the row where neighbouring centres lie more than
// kRowGap long sides apart (a chain of neighbours, so no threshold can order a slanted row out
// of sequence), each row sorted along it.
QList<QList<qsizetype>> rowsOfGroup(const QList<BayShape>& shapes, const DirectionGroup& group) {
    const RowFrame frame(group.angle);
    QList<double> longSides;
    for (qsizetype m : group.members)
        longSides.append(shapes[m].longSide);
    const double gap = kRowGap * median(longSides);
    QList<qsizetype> byAcross = group.members;
    std::stable_sort(byAcross.begin(), byAcross.end(), [&](qsizetype a, qsizetype b) {
        return frame.across(shapes[a].centre) < frame.across(shapes[b].centre);
    });
    QList<QList<qsizetype>> rows;
    for (qsizetype k = 0; k < byAcross.size(); ++k) {
        if (k == 0 || frame.across(shapes[byAcross[k]].centre) - frame.across(shapes[byAcross[k - 1]].centre) > gap)
            rows.append(QList<qsizetype>{});
        rows.last().append(byAcross[k]);
    }
    for (QList<qsizetype>& row : rows)
        std::stable_sort(row.begin(), row.end(), [&](qsizetype a, qsizetype b) {
            return frame.along(shapes[a].centre) < frame.along(shapes[b].centre);
        });
    return rows;
}

}  // namespace

BayShape bayShape(const Polygon& polygon) {
    BayShape shape;
    shape.area = polygonArea(polygon);
    if (polygon.isEmpty())
        return shape;
    std::vector<cv::Point2f> points;
    points.reserve(size_t(polygon.size()));
    for (const Point& p : polygon)
        points.emplace_back(float(p.x), float(p.y));
    const cv::RotatedRect rect = cv::minAreaRect(points);
    cv::Point2f corners[4];
    rect.points(corners);
    const cv::Point2f e1 = corners[1] - corners[0];
    const cv::Point2f e2 = corners[2] - corners[1];
    const double l1 = std::hypot(e1.x, e1.y);
    const double l2 = std::hypot(e2.x, e2.y);
    const cv::Point2f along = l1 <= l2 ? e1 : e2;
    shape.centre = {rect.center.x, rect.center.y};
    shape.shortSide = std::min(l1, l2);
    shape.longSide = std::max(l1, l2);
    double angle = std::atan2(double(along.y), double(along.x));
    if (angle > M_PI / 2)
        angle -= M_PI;
    else if (angle <= -M_PI / 2)
        angle += M_PI;
    shape.angle = shape.longSide < kLeastElongation * shape.shortSide ? 0 : angle;
    const double box = shape.shortSide * shape.longSide;
    shape.fill = box > 0 ? std::min(1.0, shape.area / box) : 0;
    return shape;
}

bool insidePolygon(const Polygon& polygon, Point p) {
    bool inside = false;
    for (qsizetype i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

std::optional<TypicalBay> typicalBay(const QList<BayShape>& shapes) {
    if (shapes.size() < kMinBatch)
        return std::nullopt;
    QList<double> areas, shorts, longs, angles;
    for (const BayShape& s : shapes) {
        areas.append(s.area);
        shorts.append(s.shortSide);
        longs.append(s.longSide);
        angles.append(s.angle);
    }
    return TypicalBay{median(areas), median(shorts), median(longs), meanDirection(angles)};
}

QList<qsizetype> batchOutliers(const QList<Polygon>& polygons) {
    QList<qsizetype> out;
    if (polygons.size() < kMinBatch)
        return out;
    QList<BayShape> shapes;
    for (const Polygon& p : polygons)
        shapes.append(bayShape(p));
    QList<bool> dropped(polygons.size(), false);
    for (qsizetype i = 0; i < polygons.size(); ++i) {
        int enclosed = 0;
        for (qsizetype j = 0; j < polygons.size(); ++j)
            enclosed += j != i && insidePolygon(polygons[i], shapes[j].centre);
        dropped[i] = enclosed >= kEnclosedCentres;
    }
    // The typical bay from those that tile a row with a neighbour, as painted bays do: a truck
    // stands a whole bay's pitch from the next thing found, far more than its own width. With
    // many bays taken, trucks could otherwise outnumber the bays and pass for the typical one.
    QList<BayShape> rest;
    QList<BayShape> tiling;
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        if (dropped[i])
            continue;
        rest.append(shapes[i]);
        const RowFrame frame(shapes[i].angle);
        for (qsizetype j = 0; j < shapes.size(); ++j) {
            if (j == i || dropped[j])
                continue;
            const Point d{shapes[j].centre.x - shapes[i].centre.x, shapes[j].centre.y - shapes[i].centre.y};
            if (std::abs(frame.across(d)) < kRowGap * shapes[i].longSide
                && std::abs(frame.along(d)) < kMostTiling * shapes[i].shortSide) {
                tiling.append(shapes[i]);
                break;
            }
        }
    }
    if (const std::optional<TypicalBay> typical = typicalBay(tiling.size() >= kMinBatch ? tiling : rest)) {
        for (qsizetype i = 0; i < shapes.size(); ++i) {
            const double share = shapes[i].area / std::max(1.0, typical->area);
            if (share > kLargestShare || share < kSmallestShare || shapes[i].fill < kLeastFill
                || shapes[i].shortSide < kLeastSideShare * typical->shortSide
                || shapes[i].longSide < kLeastSideShare * typical->longSide)
                dropped[i] = true;
        }
        // Of two that overlap, the one further from the typical bay goes.
        const auto misfit = [&typical](const BayShape& s) {
            const auto off = [](double a, double b) {
                return std::abs(std::log(std::max(a, 1e-9) / std::max(b, 1e-9)));
            };
            return off(s.area, typical->area) + off(s.shortSide, typical->shortSide)
                   + off(s.longSide, typical->longSide) + (1 - s.fill);
        };
        for (qsizetype i = 0; i < shapes.size(); ++i) {
            for (qsizetype j = i + 1; j < shapes.size() && !dropped[i]; ++j) {
                if (dropped[j] || polygons[i].size() < 3 || polygons[j].size() < 3
                    || (pixelBounds(polygons[i]) & pixelBounds(polygons[j])).area() == 0)
                    continue;
                const double shared = coveredShare(polygons[i], {polygons[j]}) * shapes[i].area;
                if (shared > kMostShared * std::min(shapes[i].area, shapes[j].area))
                    dropped[misfit(shapes[i]) > misfit(shapes[j]) ? i : j] = true;
            }
        }
    }
    for (qsizetype i = 0; i < dropped.size(); ++i) {
        if (dropped[i])
            out.append(i);
    }
    return out;
}

QList<QList<qsizetype>> bayRows(const QList<Polygon>& polygons) {
    QList<BayShape> shapes;
    for (const Polygon& p : polygons)
        shapes.append(bayShape(p));
    struct Row {
        QList<qsizetype> members;
        double key = 0;
    };
    const QList<DirectionGroup> groups = directionGroups(shapes);
    QList<Row> rows;
    for (const DirectionGroup& group : groups) {
        const RowFrame frame(group.angle);
        // A row nearer vertical than horizontal reads top to bottom.
        const bool vertical = std::abs(group.angle) > M_PI / 4;
        const bool reverse = vertical && frame.u.y < 0;
        for (QList<qsizetype> members : rowsOfGroup(shapes, group)) {
            if (reverse)
                std::reverse(members.begin(), members.end());
            double y = 0;
            double across = 0;
            for (qsizetype m : members) {
                y += shapes[m].centre.y;
                across += frame.across(shapes[m].centre);
            }
            // One direction: rows follow each other across it; several: by their height.
            rows.append({members, (groups.size() == 1 ? across : y) / double(members.size())});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    QList<QList<qsizetype>> out;
    for (const Row& r : rows)
        out.append(r.members);
    return out;
}

void sortReadingOrder(QList<Polygon>& polygons) {
    QList<Polygon> sorted;
    sorted.reserve(polygons.size());
    for (const QList<qsizetype>& row : bayRows(polygons))
        for (qsizetype i : row)
            sorted.append(polygons[i]);
    polygons = std::move(sorted);
}

QList<Polygon> inferredBays(const QList<Polygon>& polygons, const GridRect& region, const PaintCheck& paint) {
    QList<Polygon> added;
    QList<BayShape> shapes;
    for (const Polygon& p : polygons)
        shapes.append(bayShape(p));
    if (!typicalBay(shapes))
        return added;
    const auto inRegion = [&region](Point c) {
        return c.x >= region.x0 && c.x <= region.x1 && c.y >= region.y0 && c.y <= region.y1;
    };
    const auto free = [&](Point c) {
        const auto covers = [c](const Polygon& p) { return insidePolygon(p, c); };
        return std::none_of(polygons.begin(), polygons.end(), covers)
               && std::none_of(added.begin(), added.end(), covers);
    };
    for (const DirectionGroup& group : directionGroups(shapes)) {
        const QList<QList<qsizetype>> rows = rowsOfGroup(shapes, group);
        // The steps between neighbouring bays of a row: its pitch, or with all rows of this
        // direction, the pitch of a row whose bays have no neighbour found.
        const auto stepsOf = [&](const RowFrame& frame, const QList<qsizetype>& row, double shortSide) {
            QList<double> steps;
            for (qsizetype k = 1; k < row.size(); ++k) {
                const double step = frame.along(shapes[row[k]].centre) - frame.along(shapes[row[k - 1]].centre);
                if (step < kNeighbourPitch * shortSide)
                    steps.append(step);
            }
            return steps;
        };
        QList<double> groupShorts;
        for (qsizetype m : group.members)
            groupShorts.append(shapes[m].shortSide);
        QList<double> groupSteps;
        for (const QList<qsizetype>& row : rows)
            groupSteps += stepsOf(RowFrame(group.angle), row, median(groupShorts));
        for (const QList<qsizetype>& row : rows) {
            if (row.size() < 2)
                continue;  // no line to go along
            QList<double> shorts, longs, angles;
            for (qsizetype m : row) {
                shorts.append(shapes[m].shortSide);
                longs.append(shapes[m].longSide);
                angles.append(shapes[m].angle);
            }
            // Along the row's own direction: rows of a group may differ by a few degrees (a yard
            // beside another, a row laid at a slant), and a bay turned like the group's would
            // stand askew in its row.
            const RowFrame frame(meanDirection(angles));
            const double shortSide = median(shorts);
            const double longSide = median(longs);
            const QList<double> steps = stepsOf(frame, row, shortSide);
            const double pitch = median(steps.isEmpty() ? groupSteps : steps);
            if (pitch <= 0)
                continue;
            const auto addAt = [&](double t, double s) {
                const Point c = frame.at(t, s);
                if (!inRegion(c) || !free(c))
                    return false;
                const Polygon bay = rectangleAt(c, frame.angle, shortSide, longSide);
                if (coveredShare(bay, polygons + added) > kMostInferredCover)
                    return false;
                added.append(bay);
                return true;
            };
            // Gaps of whole pitches inside the row.
            for (qsizetype k = 1; k < row.size(); ++k) {
                const Point a = shapes[row[k - 1]].centre;
                const Point b = shapes[row[k]].centre;
                const double step = frame.along(b) - frame.along(a);
                const double pitches = step / pitch;
                const int whole = int(std::lround(pitches));
                if (whole < 2 || whole - 1 > kMostInferredInAGap || std::abs(pitches - whole) > kPitchSlack)
                    continue;
                for (int j = 1; j < whole; ++j) {
                    const double f = double(j) / whole;
                    addAt(frame.along(a) + f * step, frame.across(a) + f * (frame.across(b) - frame.across(a)));
                }
            }
            // Beyond each end, a pitch at a time, while the paint goes on: the far line of the
            // next bay is there. The last line of the row and the ground of its last bay are
            // what the paint is compared with.
            if (!paint)
                continue;
            for (const int side : {-1, 1}) {
                const Point end = shapes[side < 0 ? row.first() : row.last()].centre;
                const double t = frame.along(end);
                const double s = frame.across(end);
                const double half = kLineSpan * longSide / 2;
                for (int k = 1; k <= kMostInferredInAGap; ++k) {
                    const double line = t + side * (k + 0.5) * pitch;
                    const PaintQuestion q{frame.at(t + side * pitch / 2, s - half),
                                          frame.at(t + side * pitch / 2, s + half), frame.at(line, s - half),
                                          frame.at(line, s + half), end};
                    const Point c = frame.at(t + side * k * pitch, s);
                    if (!inRegion(c) || !free(c) || !paint(q) || !addAt(t + side * k * pitch, s))
                        break;
                }
            }
        }
    }
    return added;
}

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
    // Runs of set pixels row by row, joined with the runs they touch in the row above: the work
    // goes with the runs, not the pixels, which matters on the large windows of a box's fills.
    struct Run {
        int y, x0, x1;
        int parent;
    };
    std::vector<Run> runs;
    const auto root = [&runs](int i) {
        while (runs[size_t(i)].parent != i) {
            runs[size_t(i)].parent = runs[size_t(runs[size_t(i)].parent)].parent;
            i = runs[size_t(i)].parent;
        }
        return i;
    };
    size_t above = 0;  // the first run of the row above
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = mask + size_t(y) * size_t(width);
        const size_t first = runs.size();
        size_t touching = above;
        for (int x = 0; x < width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < width && row[x])
                ++x;
            const int self = int(runs.size());
            runs.push_back({y, x0, x - 1, self});
            // 4-connected: a run above touches when the columns overlap.
            while (touching < first && runs[touching].x1 < x0)
                ++touching;
            for (size_t j = touching; j < first && runs[j].x0 <= x - 1; ++j) {
                const int a = root(int(j));
                const int b = root(self);
                if (a != b)
                    runs[size_t(std::max(a, b))].parent = std::min(a, b);  // the earlier run is the root
            }
        }
        above = first;
    }
    if (runs.empty())
        return std::nullopt;

    // Each component's pixels and bounds at its root, its earliest run: the first found in row
    // order wins a tie.
    std::vector<qint64> pixels(runs.size(), 0);
    std::vector<PixelBox> boxes(runs.size(), PixelBox{width, height, -1, -1});
    for (size_t i = 0; i < runs.size(); ++i) {
        const size_t r = size_t(root(int(i)));
        const Run& run = runs[i];
        pixels[r] += run.x1 - run.x0 + 1;
        PixelBox& box = boxes[r];
        box = {std::min(box.minX, run.x0), std::min(box.minY, run.y), std::max(box.maxX, run.x1),
               std::max(box.maxY, run.y)};
    }
    size_t best = 0;
    for (size_t i = 1; i < runs.size(); ++i) {
        if (pixels[i] > pixels[best])
            best = i;
    }

    Component out;
    out.box = boxes[best];
    out.pixels = pixels[best];
    out.cells.assign(size_t(out.width()) * size_t(out.height()), 0);
    for (size_t i = 0; i < runs.size(); ++i) {
        if (size_t(root(int(i))) != best)
            continue;
        const Run& run = runs[i];
        uint8_t* line = out.cells.data() + size_t(run.y - out.box.minY) * size_t(out.width());
        std::fill(line + (run.x0 - out.box.minX), line + (run.x1 - out.box.minX) + 1, uint8_t(1));
    }
    return out;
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

GridResult segmentGrid(const QList<Point>& points, const GridRect& region, int width, int height,
                       const MaskSource& masks, const PaintCheck& paint) {
    GridResult result;
    const double area = std::max(1.0, (region.x1 - region.x0) * (region.y1 - region.y0));
    std::vector<Component> accepted;  // parallel to `found`
    QList<Polygon> found;
    // Regions the batch rules dropped: a probe inside one would only find it again.
    std::vector<Component> dropped;

    const auto within = [](const std::vector<Component>& list, int px, int py) {
        return std::any_of(list.begin(), list.end(), [px, py](const Component& c) { return c.contains(px, py); });
    };
    // One probe, choosing among masks of `smallest` to `largest` pixels.
    const auto probeAt = [&](Point probe, double reach, double smallest, double largest) {
        const int px = vision::roundHalfUp(probe.x);
        const int py = vision::roundHalfUp(probe.y);
        const bool inside = px >= 0 && py >= 0 && px < width && py < height;
        if (inside && (within(accepted, px, py) || within(dropped, px, py)))
            return;
        ++result.decoded;

        const QList<CandidateMask> candidates = masks(probe, reach, largest);
        const CandidateMask* chosen = nullptr;
        for (const CandidateMask& m : candidates) {
            if (result.ratios.size() < kLoggedRatios)
                result.ratios.append(std::round(double(m.pixels) / area * 1000) / 1000);
            if (m.pixels >= smallest && m.pixels <= largest && (!chosen || m.pixels < chosen->pixels))
                chosen = &m;
        }
        if (!chosen) {
            ++result.counters.noFit;
            return;
        }
        std::optional<Component> component =
            largestComponent(chosen->data, chosen->window.width(), chosen->window.height());
        if (!component) {
            ++result.counters.noComp;
            return;
        }
        const QPoint offset = chosen->window.topLeft();
        component->box = {component->box.minX + offset.x(), component->box.minY + offset.y(),
                          component->box.maxX + offset.x(), component->box.maxY + offset.y()};
        const PixelBox box = component->box;
        if (std::any_of(accepted.begin(), accepted.end(),
                        [&box](const Component& c) { return bboxIoU(box, c.box) > kRepeatIoU; })) {
            ++result.counters.dup;
            return;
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
        found.append(std::move(*polygon));
    };
    const auto dropOutliers = [&] {
        const QList<qsizetype> outliers = batchOutliers(found);
        for (auto it = outliers.rbegin(); it != outliers.rend(); ++it) {
            dropped.push_back(std::move(accepted[size_t(*it)]));
            accepted.erase(accepted.begin() + *it);
            found.removeAt(*it);
        }
        result.counters.outlier += int(outliers.size());
    };

    for (const Point& probe : points)
        probeAt(probe, 0, kMinShare * area, kMaxShare * area);
    dropOutliers();

    // Probe where the bays are: a finer grid at the typical bay's pitch finds those the first
    // grid stepped over or hit only on their lines.
    QList<BayShape> shapes;
    for (const Polygon& p : found)
        shapes.append(bayShape(p));
    if (const std::optional<TypicalBay> typical = typicalBay(shapes)) {
        const double w = region.x1 - region.x0;
        const double h = region.y1 - region.y0;
        double pitch = std::max(2.0, kSecondPitch * typical->shortSide);
        while (std::ceil(w / pitch) * std::ceil(h / pitch) > kMaxSecondPoints)
            pitch *= 1.1;
        const int columns = int(std::ceil(w / pitch));
        const int rows = int(std::ceil(h / pitch));
        const double x0 = region.x0 + (w - (columns - 1) * pitch) / 2;
        const double y0 = region.y0 + (h - (rows - 1) * pitch) / 2;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column)
                probeAt({x0 + column * pitch, y0 + row * pitch}, kReach * typical->longSide,
                        kSmallestShare * typical->area, kLargestShare * typical->area);
        }
        result.secondPoints = columns * rows;
        dropOutliers();
    }

    const QList<Polygon> inferred = inferredBays(found, region, paint);
    result.inferred = int(inferred.size());
    found += inferred;
    sortReadingOrder(found);
    result.polygons = std::move(found);
    return result;
}

void logGridResult(const char* engine, const GridResult& result, int pointCount) {
    const Counters& c = result.counters;
    qCInfo(lcEngines,
           "%s grid: decoded %d/%d points (+%d in the second pass), %d slots, %d inferred (noComp=%d noFit=%d dup=%d "
           "noContour=%d ok=%d outlier=%d)",
           engine, result.decoded, pointCount, result.secondPoints, int(result.polygons.size()), result.inferred,
           c.noComp, c.noFit, c.dup, c.noContour, c.ok, c.outlier);
    QStringList ratios;
    for (double r : result.ratios)
        ratios << QString::number(r, 'f', 3);
    qCInfo(lcEngines, "%s grid: mask ratios %s", engine, qPrintable(ratios.join(QLatin1Char(' '))));
}

}  // namespace tarmelo::grid
