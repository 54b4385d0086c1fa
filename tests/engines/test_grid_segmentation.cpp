// The box recognition's shared grid functions on hand-made masks, and the slots they give on
// drawn yards where bays open into a lane and rows of bays run into each other.
#include "engines/grid_segmentation.h"
#include "engines/vision_algorithms.h"
#include "engines/wand_grid.h"

#include "engines/yard_generator.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

using namespace tarmelo;
using namespace tarmelo::grid;

namespace {

// A mask of w × h with the given rectangles set (x, y, width, height).
std::vector<uint8_t> maskWith(int w, int h, std::initializer_list<QRect> rects) {
    std::vector<uint8_t> m(size_t(w) * size_t(h), 0);
    for (const QRect& r : rects)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                m[size_t(y) * size_t(w) + size_t(x)] = 1;
    return m;
}

qint64 count(const std::vector<uint8_t>& m) { return std::count(m.begin(), m.end(), 1); }

// A bay 30 × 60 about (x, y).
Polygon bay(double x, double y) { return {{x - 15, y - 30}, {x + 15, y - 30}, {x + 15, y + 30}, {x - 15, y + 30}}; }

// `rows` rows of `perRow` bays 30 wide and 66 deep on a pitch of 34, back to back, the lattice
// turned by `angle` degrees about (700, 500): in reading order, rows from the top, each from its left
// (or, nearer vertical, from its top) end.
QList<Polygon> lattice(double angle, int rows, int perRow, QList<int> skip) {
    const double a = angle * M_PI / 180;
    const Point u{std::cos(a), std::sin(a)};
    const Point n{-std::sin(a), std::cos(a)};
    QList<Polygon> out;
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < perRow; ++i) {
            if (skip.contains(r * perRow + i))
                continue;
            const int along = std::abs(angle) > 45 && u.y < 0 ? perRow - 1 - i : i;
            const double t = (along - perRow / 2.0) * 34;
            const double s = (r - rows / 2.0) * 70;
            Polygon p;
            for (const auto& [du, dn] : {std::pair{-15.0, -33.0}, {15.0, -33.0}, {15.0, 33.0}, {-15.0, 33.0}})
                p.append({std::round(700 + (t + du) * u.x + (s + dn) * n.x),
                          std::round(500 + (t + du) * u.y + (s + dn) * n.y)});
            out.append(p);
        }
    }
    return out;
}

QList<Point> sortedVertices(Polygon p) {
    std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return p;
}

// Answers every probe with the masks of the first rectangle that contains it (whole-picture
// windows), or with none.
struct HandMadeMasks {
    int w = 200;
    int h = 100;
    std::vector<std::pair<QRect, std::vector<std::vector<uint8_t>>>> areas;
    QList<Point> asked;
    QList<double> reaches;

    MaskSource source() {
        return [this](Point p, double reach, double) {
            reaches.append(reach);
            asked.append(p);
            QList<CandidateMask> out;
            for (const auto& [area, masks] : areas) {
                if (!area.contains(QPointF(p.x, p.y).toPoint()))
                    continue;
                for (const auto& m : masks)
                    out.append({m.data(), QRect(0, 0, w, h), count(m)});
                break;
            }
            return out;
        };
    }
};

// The largest 4-connected component, labelled one pixel at a time in row order; the first
// found wins a tie.
std::optional<Component> plainLargestComponent(const std::vector<uint8_t>& mask, int w, int h) {
    std::vector<int> label(mask.size(), -1);
    std::optional<Component> best;
    for (int start = 0; start < w * h; ++start) {
        if (!mask[size_t(start)] || label[size_t(start)] >= 0)
            continue;
        std::vector<int> pixels{start}, queue{start};
        label[size_t(start)] = start;
        while (!queue.empty()) {
            const int i = queue.back();
            queue.pop_back();
            const int x = i % w, y = i / w;
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const int nx = x + dx, ny = y + dy;
                const int j = ny * w + nx;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || !mask[size_t(j)] || label[size_t(j)] >= 0)
                    continue;
                label[size_t(j)] = start;
                pixels.push_back(j);
                queue.push_back(j);
            }
        }
        if (best && qint64(pixels.size()) <= best->pixels)
            continue;
        Component c;
        c.pixels = qint64(pixels.size());
        c.box = {w, h, -1, -1};
        for (const int i : pixels)
            c.box = {std::min(c.box.minX, i % w), std::min(c.box.minY, i / w), std::max(c.box.maxX, i % w),
                     std::max(c.box.maxY, i / w)};
        c.cells.assign(size_t(c.width()) * size_t(c.height()), 0);
        for (const int i : pixels)
            c.cells[size_t(i / w - c.box.minY) * size_t(c.width()) + size_t(i % w - c.box.minX)] = 1;
        best = std::move(c);
    }
    return best;
}

// A screenshot's asphalt (58, 61, 66) under what `draw` paints, then the grain over all of it:
// each channel on its own, σ ≈ 8, as the game's yards show it.
QImage grainy(int w, int h, quint32 seed, const std::function<void(QPainter&, QRandomGenerator&)>& draw) {
    QImage picture(w, h, QImage::Format_RGBA8888);
    picture.fill(QColor(58, 61, 66));
    QRandomGenerator rng(seed);
    QPainter p(&picture);
    draw(p, rng);
    p.end();
    for (int y = 0; y < h; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                double g = 0;
                for (int k = 0; k < 4; ++k)
                    g += 2 * rng.generateDouble() - 1;
                line[4 * x + c] = uchar(std::clamp(int(std::lround(line[4 * x + c] + 6.93 * g)), 0, 255));
            }
        }
    }
    return picture;
}

const QPen kPaint(QColor(232, 232, 224), 5, Qt::SolidLine, Qt::FlatCap);

// Six bays 90 × 190 from (30, 20), painted on three sides and open downwards into a lane whose
// far side is the next row's back line at y = 330, on asphalt with darker patches.
QImage openRowPicture() {
    return grainy(1920, 420, 1, [](QPainter& p, QRandomGenerator& rng) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(52, 55, 59));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(rng.bounded(1920), rng.bounded(420)), 130, 130);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(kPaint);
        for (int i = 0; i <= 6; ++i)
            p.drawLine(QPointF(30 + 90 * i, 20), QPointF(30 + 90 * i, 210));
        p.drawLine(QPointF(30, 20), QPointF(570, 20));
        p.drawLine(QPointF(0, 330), QPointF(1920, 330));
    });
}

// Two rows of bays 90 × 190 open at their lower ends: 17 level ones from (150, 40), a white
// truck in the 15th; and 15 at −8° from (200, 350), a green truck in the 14th, whose back line
// runs across the level row's 14th to 16th bays and ends inside the 16th.
struct CrossingRows {
    QImage picture;
    QList<QPolygonF> level;
    QList<QPolygonF> slanted;
};
CrossingRows crossingRows() {
    CrossingRows out;
    QTransform turn;
    turn.translate(200, 350);
    turn.rotate(-8);
    for (int i = 0; i < 17; ++i)
        out.level << QPolygonF(QRectF(152.5 + 90 * i, 42.5, 85, 187.5));
    for (int i = 0; i < 15; ++i)
        out.slanted << turn.map(QPolygonF(QRectF(2.5 + 90 * i, 2.5, 85, 187.5)));
    out.picture = grainy(1920, 640, 1, [&turn](QPainter& p, QRandomGenerator&) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(kPaint);
        for (int i = 0; i <= 17; ++i)
            p.drawLine(QPointF(150 + 90 * i, 40), QPointF(150 + 90 * i, 230));
        p.drawLine(QPointF(150, 40), QPointF(1680, 40));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(217, 217, 217));
        p.drawRect(QRectF(1424, 52, 62, 168));
        p.setPen(kPaint);
        for (int i = 0; i <= 15; ++i)
            p.drawLine(turn.map(QPointF(90 * i, 0)), turn.map(QPointF(90 * i, 190)));
        p.drawLine(turn.map(QPointF(0, 0)), turn.map(QPointF(1350, 0)));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(47, 122, 58));
        p.drawPolygon(turn.map(QPolygonF(QRectF(13 * 90 + 14, 12, 62, 168))));
    });
    return out;
}

QPolygonF toPolygonF(const Polygon& polygon) {
    QPolygonF out;
    for (const Point& p : polygon)
        out << QPointF(p.x, p.y);
    return out;
}

double area(const QPolygonF& polygon) {
    double twice = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i)
        twice += polygon[i].x() * polygon[(i + 1) % polygon.size()].y()
                 - polygon[(i + 1) % polygon.size()].x() * polygon[i].y();
    return std::abs(twice) / 2;
}

double overlapArea(const QPolygonF& a, const QPolygonF& b) {
    QPainterPath pa, pb;
    pa.addPolygon(a);
    pb.addPolygon(b);
    double total = 0;
    for (const QPolygonF& piece : pa.intersected(pb).toFillPolygons())
        total += area(piece);
    return total;
}

}  // namespace

class TestGridSegmentation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void probeGrids_data() {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("spacing");
        QTest::newRow("300 × 120: 13.6 columns capped at 12") << QRectF(10, 20, 300, 120) << 1.0 << 12 << 5 << 22.0;
        QTest::newRow("1000 × 800") << QRectF(0, 0, 1000, 800) << 1.0 << 10 << 8 << 100.0;
        QTest::newRow("30 × 30") << QRectF(5, 5, 30, 30) << 1.0 << 2 << 2 << 22.0;
        QTest::newRow("10 × 10 still 2 × 2") << QRectF(0, 0, 10, 10) << 1.0 << 2 << 2 << 22.0;
        QTest::newRow("400 × 200 on a 1920 screenshot")
            << QRectF(100, 100, 400, 200) << 1024.0 / 1920 << 10 << 5 << 22.0;
        QTest::newRow("a long box: 12 along it") << QRectF(0, 0, 5000, 30) << 1.0 << 12 << 2 << 22.0;
    }
    void probeGrids() {
        QFETCH(QRectF, box);
        QFETCH(double, scale);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(double, spacing);
        const auto grid = probeGrid(box.x(), box.y(), box.width(), box.height(), scale);
        QVERIFY(grid);
        QCOMPARE(grid->columns, columns);
        QCOMPARE(grid->rows, rows);
        QCOMPARE(grid->spacing, spacing);
        QCOMPARE(grid->points.size(), columns * rows);
        const double w = box.width() * scale;
        const double h = box.height() * scale;
        QCOMPARE(grid->region.x0, box.x() * scale);
        QCOMPARE(grid->region.y1, (box.y() + box.height()) * scale);
        // Cell centres, row by row from the top.
        QCOMPARE(grid->points.first(), (Point{box.x() * scale + 0.5 / columns * w, box.y() * scale + 0.5 / rows * h}));
        QCOMPARE(grid->points[1].y, grid->points[0].y);
        QCOMPARE(grid->points[columns].x, grid->points[0].x);
        QVERIFY(grid->points.last().y > grid->points.first().y);
    }

    void tinyReducedBoxHasNoGrid() {
        // A 4096-wide screenshot: 20 × 20 image pixels are 5 × 5 at the AI input scale.
        QCOMPARE(aiInputScale(4096, 2304), 0.25);
        QVERIFY(!probeGrid(1000, 1000, 20, 20, aiInputScale(4096, 2304)));
        QVERIFY(!probeGrid(0, 0, 5.9, 300, 1.0));
        QVERIFY(probeGrid(0, 0, 6, 6, 1.0));
    }

    void largestComponentOfTwoBlobs() {
        // The smaller blob first in row order; diagonal contact does not join two regions.
        const auto mask = maskWith(20, 12, {QRect(1, 1, 3, 3), QRect(8, 2, 6, 7), QRect(4, 4, 1, 1)});
        const auto c = largestComponent(mask.data(), 20, 12);
        QVERIFY(c);
        QCOMPARE(c->pixels, 42);
        QCOMPARE(c->box, (PixelBox{8, 2, 13, 8}));
        QVERIFY(c->contains(8, 2) && c->contains(13, 8));
        QVERIFY(!c->contains(2, 2) && !c->contains(4, 4) && !c->contains(100, 5));
        QCOMPARE(std::count(c->cells.begin(), c->cells.end(), 1), 42);

        const auto equal = maskWith(20, 12, {QRect(10, 1, 2, 2), QRect(1, 5, 2, 2)});
        QCOMPARE(largestComponent(equal.data(), 20, 12)->box, (PixelBox{10, 1, 11, 2}));  // first found
        const std::vector<uint8_t> empty(240, 0);
        QVERIFY(!largestComponent(empty.data(), 20, 12));
    }

    // Against labelling pixel by pixel: seeded masks of blobs, U shapes that join below, and
    // scattered pixels with many components of equal size.
    void largestComponentMatchesPlainLabelling() {
        QRandomGenerator rng(19);
        for (int round = 0; round < 300; ++round) {
            const int w = 1 + int(rng.bounded(60u));
            const int h = 1 + int(rng.bounded(40u));
            std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
            if (round % 3 == 0) {
                for (uint8_t& v : mask)
                    v = rng.bounded(100u) < 35 ? 255 : 0;
            } else {
                for (int i = 0; i < 5; ++i) {
                    const int x0 = int(rng.bounded(uint(w))), y0 = int(rng.bounded(uint(h)));
                    const int x1 = std::min(w - 1, x0 + int(rng.bounded(20u)));
                    const int y1 = std::min(h - 1, y0 + int(rng.bounded(15u)));
                    for (int y = y0; y <= y1; ++y)
                        for (int x = x0; x <= x1; ++x)
                            // Every other shape a U: the arms meet only at the bottom.
                            mask[size_t(y) * size_t(w) + size_t(x)] =
                                i % 2 && y < y1 && x > x0 && x < x1 ? mask[size_t(y) * size_t(w) + size_t(x)] : 1;
                }
            }
            const std::optional<Component> fast = largestComponent(mask.data(), w, h);
            const std::optional<Component> plain = plainLargestComponent(mask, w, h);
            QCOMPARE(fast.has_value(), plain.has_value());
            if (!fast)
                continue;
            QCOMPARE(fast->box, plain->box);
            QCOMPARE(fast->pixels, plain->pixels);
            QVERIFY(fast->cells == plain->cells);
        }
    }

    void bboxOverlap_data() {
        QTest::addColumn<PixelBox>("a");
        QTest::addColumn<PixelBox>("b");
        QTest::addColumn<double>("iou");
        QTest::newRow("same") << PixelBox{0, 0, 10, 10} << PixelBox{0, 0, 10, 10} << 1.0;
        QTest::newRow("apart") << PixelBox{0, 0, 10, 10} << PixelBox{20, 0, 30, 10} << 0.0;
        QTest::newRow("touching edges have no area") << PixelBox{0, 0, 10, 10} << PixelBox{10, 0, 20, 10} << 0.0;
        QTest::newRow("half over") << PixelBox{0, 0, 10, 10} << PixelBox{5, 0, 15, 10} << 50.0 / 150.0;
        QTest::newRow("single pixels") << PixelBox{3, 3, 3, 3} << PixelBox{3, 3, 3, 3} << 0.0;
    }
    void bboxOverlap() {
        QFETCH(PixelBox, a);
        QFETCH(PixelBox, b);
        QFETCH(double, iou);
        QCOMPARE(bboxIoU(a, b), iou);
        QCOMPARE(bboxIoU(b, a), iou);
    }

    void outlineOfARectangleIsItsCorners() {
        const auto mask = maskWith(20, 12, {QRect(3, 2, 10, 6)});
        const auto outline = traceContour(mask.data(), 20, 12);
        QVERIFY(outline);
        QCOMPARE(outline->first(), QPoint(3, 2));
        QCOMPARE(outline->last(), QPoint(3, 2));  // closed: ends where it began
        QCOMPARE(outline->size(), 2 * 9 + 2 * 5 + 1);
        const auto polygon = outlinePolygon(*outline, QPoint(100, 50));
        QVERIFY(polygon);
        QCOMPARE(sortedVertices(*polygon), (QList<Point>{{103, 52}, {112, 52}, {103, 57}, {112, 57}}));
    }

    void outlinesWithoutArea_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("traced");
        QTest::newRow("one pixel") << QRect(4, 4, 1, 1) << false;
        QTest::newRow("two pixels") << QRect(4, 4, 2, 1) << true;  // there and back: three points
        QTest::newRow("a line") << QRect(2, 5, 12, 1) << true;
    }
    void outlinesWithoutArea() {
        QFETCH(QRect, rect);
        QFETCH(bool, traced);
        const auto mask = maskWith(20, 12, {rect});
        const auto outline = traceContour(mask.data(), 20, 12);
        QCOMPARE(outline.has_value(), traced);
        if (outline)
            QVERIFY(!outlinePolygon(*outline, {}));  // no polygon of three vertices
    }

    void douglasPeuckerKeepsCornersAndDropsNoise() {
        const Polygon open{{0, 0}, {5, 0.5}, {10, 0}, {10, 5}, {10, 10}};
        QCOMPARE(douglasPeucker(open, 1), (Polygon{{0, 0}, {10, 0}, {10, 10}}));
        QCOMPARE(douglasPeucker(open, 20), (Polygon{{0, 0}, {10, 10}}));
        QCOMPARE(douglasPeucker({{0, 0}, {3, 3}}, 1), (Polygon{{0, 0}, {3, 3}}));
        // A closed ring: first and last coincide; it splits at the point farthest from the start.
        const Polygon ring{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
        QCOMPARE(douglasPeucker(ring, 1), ring);
    }

    void readingOrderOfThePartsExample() {
        const Polygon a = bay(100, 50);
        const Polygon b = bay(300, 60);
        const Polygon c = bay(200, 120);
        QList<Polygon> input{a, b, c};
        const auto byX = [](const Polygon& x, const Polygon& y) { return x[0].x < y[0].x; };
        std::sort(input.begin(), input.end(), byX);
        do {
            QList<Polygon> sorted = input;
            sortReadingOrder(sorted);
            QCOMPARE(sorted, (QList<Polygon>{a, b, c}));
        } while (std::next_permutation(input.begin(), input.end(), byX));
    }

    // Rows of bays 30 wide and 66 deep, at `angle` degrees, `rows` of them back to back; the
    // expected order is row by row, each along its row.
    void readingOrderByRows_data() {
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("perRow");
        QTest::newRow("level row") << 0.0 << 1 << 6;
        QTest::newRow("slanted −27°: no 3, 4, 2, 0, 1") << -27.0 << 1 << 5;
        QTest::newRow("slanted 35°, two rows back to back") << 35.0 << 2 << 8;
        QTest::newRow("two level rows: no zigzag between them") << 0.0 << 2 << 7;
        QTest::newRow("three rows at −12°") << -12.0 << 3 << 6;
        QTest::newRow("near vertical: top to bottom") << 80.0 << 1 << 6;
    }
    void readingOrderByRows() {
        QFETCH(double, angle);
        QFETCH(int, rows);
        QFETCH(int, perRow);
        const QList<Polygon> expected = lattice(angle, rows, perRow, {});
        QList<Polygon> shuffled = expected;
        QRandomGenerator rng(7);
        for (int round = 0; round < 5; ++round) {
            std::shuffle(shuffled.begin(), shuffled.end(), rng);
            QList<Polygon> sorted = shuffled;
            sortReadingOrder(sorted);
            QCOMPARE(sorted, expected);
        }
    }

    void batchOutliers_data() {
        QTest::addColumn<QList<Polygon>>("batch");
        QTest::addColumn<QList<qsizetype>>("dropped");
        const QList<Polygon> row = lattice(0, 1, 6, {});
        const Polygon asphalt{{300, 300}, {800, 300}, {800, 600}, {300, 600}};   // around the whole row
        const Polygon twoBays{{390, 360}, {455, 360}, {455, 425}, {390, 425}};   // twice a bay
        const Polygon fragment{{400, 440}, {415, 440}, {415, 470}, {400, 470}};  // a piece of a truck
        // The asphalt around a parked truck: a U open at one end.
        const Polygon ring{{600, 200}, {630, 200}, {630, 266}, {600, 266}, {600, 260},
                           {624, 260}, {624, 206}, {606, 206}, {606, 230}, {600, 230}};
        QTest::newRow("a clean row") << row << QList<qsizetype>{};
        QTest::newRow("the asphalt around the row")
            << QList<Polygon>(row) + QList<Polygon>{asphalt} << QList<qsizetype>{6};
        QTest::newRow("a fragment and a double")
            << QList<Polygon>{row[0], fragment, row[1], twoBays, row[2]} << QList<qsizetype>{1, 3};
        QTest::newRow("a ring around a truck") << QList<Polygon>(row) + QList<Polygon>{ring} << QList<qsizetype>{6};
        // The third bay's outline run on past its line into the fourth, short of its centre: of
        // the two, the one unlike the others goes.
        QList<Polygon> overran = row;
        overran[2] = {{651, 432}, {697, 432}, {697, 498}, {651, 498}};
        QTest::newRow("an outline run into the next bay") << overran << QList<qsizetype>{2};
        QTest::newRow("too few to tell") << QList<Polygon>{row[0], asphalt} << QList<qsizetype>{};
    }
    void batchOutliers() {
        QFETCH(QList<Polygon>, batch);
        QFETCH(QList<qsizetype>, dropped);
        QCOMPARE(grid::batchOutliers(batch), dropped);
    }

    // Rows with bays missing at `gaps`: the bays inferred are those, at the same lattice, unless
    // the gap is not a whole number of pitches.
    void rowCompletion_data() {
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("gaps");  // indices in reading order
        QTest::addColumn<bool>("paint");       // whether paint goes on beyond a row's ends
        QTest::addColumn<QList<int>>("inferred");
        QTest::newRow("one truck") << 0.0 << 1 << QList<int>{3} << false << QList<int>{3};
        QTest::newRow("two trucks side by side, turned 30°")
            << 30.0 << 1 << QList<int>{2, 3} << false << QList<int>{2, 3};
        QTest::newRow("trucks in both rows") << -20.0 << 2 << QList<int>{1, 10, 12} << false << QList<int>{1, 10, 12};
        QTest::newRow("a truck at the end, paint goes on") << 10.0 << 1 << QList<int>{7} << true << QList<int>{7};
        QTest::newRow("a truck at the end, no paint") << 10.0 << 1 << QList<int>{7} << false << QList<int>{};
        QTest::newRow("a truck at the start, paint goes on")
            << 0.0 << 2 << QList<int>{0, 8} << true << QList<int>{0, 8};
    }
    void rowCompletion() {
        QFETCH(double, angle);
        QFETCH(int, rows);
        QFETCH(QList<int>, gaps);
        QFETCH(bool, paint);
        QFETCH(QList<int>, inferred);
        const QList<Polygon> all = lattice(angle, rows, 8, {});
        QList<Polygon> seen;
        for (int i = 0; i < all.size(); ++i) {
            if (!gaps.contains(i))
                seen.append(all[i]);
        }
        const GridRect region{0, 0, 1400, 1000};
        int asked = 0;
        // Paint goes on, where it does, only over the bays that are there in truth.
        const auto bayAt = [&](Point c) {
            return std::any_of(all.begin(), all.end(), [c](const Polygon& p) {
                return std::hypot(bayShape(p).centre.x - c.x, bayShape(p).centre.y - c.y) < 5;
            });
        };
        const QList<Polygon> found = inferredBays(seen, region, [&](const PaintQuestion& q) {
            ++asked;
            const Point c{(q.knownFrom.x + q.knownTo.x + q.from.x + q.to.x) / 4,
                          (q.knownFrom.y + q.knownTo.y + q.from.y + q.to.y) / 4};
            return paint && bayAt(c);
        });
        QCOMPARE(found.size(), inferred.size());
        for (int i : inferred) {
            const auto match = std::find_if(found.begin(), found.end(), [&](const Polygon& p) {
                return std::hypot(bayShape(p).centre.x - bayShape(all[i]).centre.x,
                                  bayShape(p).centre.y - bayShape(all[i]).centre.y)
                       < 2;
            });
            QVERIFY2(match != found.end(), qPrintable(QStringLiteral("bay %1 not inferred").arg(i)));
            QVERIFY(std::abs(bayShape(*match).area - bayShape(all[i]).area) < 0.1 * bayShape(all[i]).area);
        }
        QVERIFY(asked > 0);  // the ends of each row were asked about
        // Without a way to see paint, only gaps inside rows are filled.
        const auto inside =
            std::count_if(inferred.begin(), inferred.end(), [](int i) { return i % 8 != 0 && i % 8 != 7; });
        QCOMPARE(inferredBays(seen, region, {}).size(), inside);
    }

    void noCompletionAcrossIrregularGapsOrOutsideTheBox() {
        QList<Polygon> row = lattice(0, 1, 8, {});
        // 2.5 pitches between two bays: no lattice there.
        QList<Polygon> shifted = row.mid(0, 3);
        for (Polygon p : row.mid(3)) {
            for (Point& v : p)
                v.x += 45;
            shifted.append(p);
        }
        shifted.removeAt(3);
        QVERIFY(inferredBays(shifted, {0, 0, 1400, 1000}, {}).isEmpty());
        // A missing bay whose centre lies outside the box.
        row.removeAt(4);
        const Point c = bayShape(row[3]).centre;
        QVERIFY(inferredBays(row, {0, 0, c.x + 20, 1000}, {}).isEmpty());
        QCOMPARE(inferredBays(row, {0, 0, c.x + 40, 1000}, {}).size(), 1);
    }

    void secondPassFindsBaysTheFirstGridSteppedOver() {
        // Eight bays 30 × 66 in a row; the first grid's points land in three of them only.
        HandMadeMasks masks;
        masks.w = 400;
        masks.h = 200;
        QList<QRect> bays;
        for (int i = 0; i < 8; ++i)
            bays << QRect(40 + 40 * i, 60, 30, 66);
        for (const QRect& r : bays)
            masks.areas.push_back({r, {maskWith(400, 200, {r})}});
        const QList<Point> first{{55, 90}, {175, 90}, {295, 90}};
        const GridResult r = segmentGrid(first, {30, 50, 370, 136}, 400, 200, masks.source());
        QCOMPARE(r.polygons.size(), 8);
        QCOMPARE(r.inferred, 0);
        QVERIFY(r.secondPoints > 0);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(bayShape(r.polygons[i]).centre.x, bays[i].center().x() + 0.5);
        // The first grid without a hint of size, the second with the bay's reach.
        QCOMPARE(masks.reaches.mid(0, 3), (QList<double>{0, 0, 0}));
        QVERIFY(std::all_of(masks.reaches.begin() + 3, masks.reaches.end(), [](double reach) { return reach > 66; }));
    }

    void twoPointsInOneSlotGiveOnePolygon() {
        HandMadeMasks masks;
        const QRect slot(20, 20, 40, 30);
        masks.areas.push_back({slot, {maskWith(200, 100, {slot})}});
        const GridRect region{0, 0, 200, 100};
        const GridResult r = segmentGrid({{30, 30}, {50, 40}}, region, 200, 100, masks.source());
        QCOMPARE(r.polygons.size(), 1);
        QCOMPARE(r.decoded, 1);  // the second point lies in the accepted slot: not decoded
        QCOMPARE(masks.asked.size(), 1);
        QCOMPARE(sortedVertices(r.polygons[0]), (QList<Point>{{20, 20}, {59, 20}, {20, 49}, {59, 49}}));
        QCOMPARE(r.counters.ok, 1);
    }

    void aRepeatIsDropped() {
        // A second point just outside the first slot's mask decodes nearly the same slot.
        HandMadeMasks masks;
        masks.areas.push_back({QRect(20, 20, 40, 30), {maskWith(200, 100, {QRect(20, 20, 40, 30)})}});
        masks.areas.push_back({QRect(60, 20, 5, 30), {maskWith(200, 100, {QRect(22, 20, 40, 30)})}});
        const GridResult r = segmentGrid({{30, 30}, {62, 30}}, {0, 0, 200, 100}, 200, 100, masks.source());
        QCOMPARE(r.decoded, 2);
        QCOMPARE(r.polygons.size(), 1);
        QCOMPARE(r.counters.dup, 1);
        QCOMPARE(r.counters.ok, 1);
    }

    void sizeWindowChoosesTheSmallestPlausibleMask() {
        // Region 200 × 100 = 20000: masks from 80 to 16000 pixels qualify.
        const auto yard = maskWith(200, 100, {QRect(0, 0, 200, 90)});   // 18000: the whole yard
        const auto slot = maskWith(200, 100, {QRect(10, 10, 30, 20)});  // 600
        const auto row = maskWith(200, 100, {QRect(10, 10, 120, 20)});  // 2400
        const auto speck = maskWith(200, 100, {QRect(12, 12, 5, 5)});   // 25
        const auto twoBlobs = maskWith(200, 100, {QRect(100, 50, 4, 4), QRect(140, 50, 20, 20)});
        HandMadeMasks masks;
        masks.areas.push_back({QRect(10, 10, 30, 20), {yard, row, slot, speck}});
        masks.areas.push_back({QRect(0, 80, 40, 20), {yard}});
        masks.areas.push_back({QRect(140, 50, 20, 20), {twoBlobs}});
        const GridResult r =
            segmentGrid({{15, 15}, {5, 85}, {150, 60}, {190, 5}}, {0, 0, 200, 100}, 200, 100, masks.source());
        QCOMPARE(r.polygons.size(), 2);
        QCOMPARE(sortedVertices(r.polygons[0]), (QList<Point>{{10, 10}, {39, 10}, {10, 29}, {39, 29}}));
        // Of the two blobs, the larger only.
        QCOMPARE(sortedVertices(r.polygons[1]), (QList<Point>{{140, 50}, {159, 50}, {140, 69}, {159, 69}}));
        QCOMPARE(r.counters.noFit, 2);  // the yard alone, and a probe with no mask at all
        QCOMPARE(r.counters.ok, 2);
        QCOMPARE(r.decoded, 4);
        QCOMPARE(r.ratios, (QList<double>{0.9, 0.12, 0.03, 0.001, 0.9, 0.021}));
    }

    void aComponentWithoutAreaBecomesItsBox() {
        // A thin diagonal-free line: traced, but no polygon of three vertices.
        HandMadeMasks masks;
        masks.areas.push_back({QRect(0, 0, 200, 100), {maskWith(200, 100, {QRect(20, 40, 100, 1)})}});
        const GridResult r = segmentGrid({{50, 40}}, {0, 0, 100, 10}, 200, 100, masks.source());
        QCOMPARE(r.polygons.size(), 1);
        QCOMPARE(r.counters.noContour, 1);
        QCOMPARE(r.polygons[0], (Polygon{{20, 40}, {119, 40}, {119, 40}, {20, 40}}));
    }

    void masksInWindowsAreOffset() {
        const auto local = maskWith(30, 20, {QRect(5, 5, 10, 8)});
        const MaskSource source = [&](Point, double, double) {
            return QList<CandidateMask>{{local.data(), QRect(100, 40, 30, 20), count(local)}};
        };
        const GridResult r = segmentGrid({{110, 50}, {112, 52}}, {90, 30, 150, 80}, 400, 300, source);
        QCOMPARE(r.polygons.size(), 1);
        QCOMPARE(r.decoded, 1);  // the second probe lies inside the offset component
        QCOMPARE(sortedVertices(r.polygons[0]), (QList<Point>{{105, 45}, {114, 45}, {105, 52}, {114, 52}}));
    }

    // A level row with a bay missing where the end of a row at −8° runs into it, and a gap in
    // that row: the slanted row's gap is filled, turned like its row; the level row's is not,
    // as a bay there would cover part of the other row's.
    void noBayIsInferredOverAnotherRowsBays() {
        const QList<Polygon> level = lattice(0, 1, 8, {4});
        QList<Polygon> slanted = lattice(-8, 1, 6, {2});
        const Point last = bayShape(slanted.last()).centre;
        for (Polygon& p : slanted) {
            for (Point& v : p)
                v = {v.x + 705 - last.x, v.y + 525 - last.y};
        }
        const QList<Polygon> found = inferredBays(level + slanted, {0, 0, 1400, 1000}, {});
        QCOMPARE(found.size(), 1);
        const BayShape shape = bayShape(found[0]);
        QVERIFY2(std::abs(shape.angle * 180 / M_PI + 8) < 1, qPrintable(QString::number(shape.angle * 180 / M_PI)));
        QVERIFY(std::abs(shape.centre.x - (705 - 3 * 34 * std::cos(8 * M_PI / 180))) < 2);
    }

    // Bays open into a lane, probed all over: each bay found ends where its side lines do, across
    // its mouth, and stays between them, whatever grain in the lane the lane's test leaves out.
    void anOpenBayEndsWhereItsSideLinesDo() {
        const QImage picture = openRowPicture();
        const vision::WandPicture wand(picture.constBits(), picture.width(), picture.height());
        const QRect whole = picture.rect();
        int bays = 0;
        for (int y = 40; y <= 200; y += 16) {
            for (int x = 130; x <= 300; x += 12) {
                const auto bay = wand.openBay({double(x), double(y)}, 16, whole);
                if (!bay)
                    continue;
                ++bays;
                const int left = 30 + 90 * ((x - 30) / 90);
                const QString where = QStringLiteral("seed %1, %2: filled %3, %4 to %5, %6")
                                          .arg(x)
                                          .arg(y)
                                          .arg(bay->filled.left())
                                          .arg(bay->filled.top())
                                          .arg(bay->filled.right())
                                          .arg(bay->filled.bottom());
                QVERIFY2(bay->filled.bottom() <= 212, qPrintable(where));
                QVERIFY2(bay->filled.left() >= left && bay->filled.right() <= left + 90, qPrintable(where));
            }
        }
        QVERIFY(bays > 50);
    }

    // The level row's 16th bay, cut into by the end of the slanted row's back line, is no convex
    // shape: the bay found at any point of it takes in no part of the slanted row's last bay,
    // which its fill reaches only round through the lane.
    void anOpenBayTakesInNoneOfTheNext() {
        const CrossingRows yard = crossingRows();
        const QImage& picture = yard.picture;
        const vision::WandPicture wand(picture.constBits(), picture.width(), picture.height());
        const QRectF r = yard.slanted.last().boundingRect();
        // Inset by a few pixels: the smoothing rounds the corner where the two rows' lines meet.
        const QPolygonF next = QTransform()
                                   .translate(r.center().x(), r.center().y())
                                   .scale(0.9, 0.95)
                                   .translate(-r.center().x(), -r.center().y())
                                   .map(yard.slanted.last());
        int bays = 0;
        for (int y = 50; y <= 120; y += 8) {
            for (int x = 1506; x <= 1584; x += 8) {
                const auto bay = wand.openBay({double(x), double(y)}, 16, picture.rect());
                if (!bay)
                    continue;
                ++bays;
                int inside = 0;
                for (int wy = 0; wy < bay->window.height(); ++wy) {
                    for (int wx = 0; wx < bay->window.width(); ++wx) {
                        inside +=
                            bay->mask[size_t(wy) * size_t(bay->window.width()) + size_t(wx)]
                            && next.containsPoint(QPointF(bay->window.x() + wx, bay->window.y() + wy), Qt::OddEvenFill);
                    }
                }
                QVERIFY2(inside == 0, qPrintable(QStringLiteral("seed %1, %2: %3 px").arg(x).arg(y).arg(inside)));
            }
        }
        QVERIFY(bays > 20);
    }

    // Where a slanted row runs into a level one, a box over both gives slots that do not overlap:
    // no bay is inferred over the other row's, and no open bay's outline takes in part of the
    // next. Every bay clear of the crossing is found, the slanted row's truck bay turned with it.
    void crossingRowsGiveSlotsThatDoNotOverlap() {
        const CrossingRows yard = crossingRows();
        const QImage& picture = yard.picture;
        const GridRect box{100, 10, 1850, 630};
        const double scale = aiInputScale(picture.width(), picture.height());
        const std::optional<ProbeGrid> probes = probeGrid(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0, scale);
        QVERIFY(probes);
        QList<Point> points;
        for (const Point& p : probes->points)
            points.append({p.x / scale, p.y / scale});
        const GridResult r = vision::wandGrid(picture.constBits(), picture.width(), picture.height(), points, box, 16);
        QList<QPolygonF> slots;
        for (const Polygon& p : r.polygons)
            slots << toPolygonF(p);
        for (qsizetype i = 0; i < slots.size(); ++i) {
            for (qsizetype j = i + 1; j < slots.size(); ++j) {
                const double shared = overlapArea(slots[i], slots[j]);
                QVERIFY2(shared < 0.01 * std::min(area(slots[i]), area(slots[j])),
                         qPrintable(QStringLiteral("slots %1 and %2 share %3 px").arg(i + 1).arg(j + 1).arg(shared)));
            }
        }
        const auto bestIoU = [&slots](const QPolygonF& bay) {
            double best = 0;
            for (const QPolygonF& s : slots)
                best = std::max(best, testing::polygonIoU(s, bay));
            return best;
        };
        for (int i = 0; i < 10; ++i)  // the slanted row's back line crosses the 11th on
            QVERIFY2(bestIoU(yard.level[i]) >= 0.8, qPrintable(QStringLiteral("level bay %1").arg(i + 1)));
        for (int i = 0; i < yard.slanted.size(); ++i)
            QVERIFY2(bestIoU(yard.slanted[i]) >= 0.7, qPrintable(QStringLiteral("slanted bay %1").arg(i + 1)));
        QVERIFY(r.inferred >= 1);
    }
};

QTEST_GUILESS_MAIN(TestGridSegmentation)
#include "test_grid_segmentation.moc"
