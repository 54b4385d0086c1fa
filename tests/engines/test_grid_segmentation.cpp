// The box recognition's shared grid functions on hand-made masks.
#include "engines/grid_segmentation.h"

#include <QTest>

#include <algorithm>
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

    MaskSource source() {
        return [this](Point p) {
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

    void readingOrder() {
        const Polygon a{{100, 50}};
        const Polygon b{{300, 60}};
        const Polygon c{{200, 120}};
        QList<Polygon> input{a, b, c};
        std::sort(input.begin(), input.end(), [](const Polygon& x, const Polygon& y) { return x[0].x < y[0].x; });
        do {
            QList<Polygon> sorted = input;
            sortReadingOrder(sorted, kRowTolerance);
            QCOMPARE(sorted, (QList<Polygon>{a, b, c}));
        } while (std::next_permutation(input.begin(), input.end(),
                                       [](const Polygon& x, const Polygon& y) { return x[0].x < y[0].x; }));
        // Vertex means, not first points.
        QList<Polygon> two{{{500, 0}, {500, 200}}, {{0, 90}, {10, 110}}};
        sortReadingOrder(two, kRowTolerance);
        QCOMPARE(two[0][0].x, 0.0);
    }

    void twoPointsInOneSlotGiveOnePolygon() {
        HandMadeMasks masks;
        const QRect slot(20, 20, 40, 30);
        masks.areas.push_back({slot, {maskWith(200, 100, {slot})}});
        const GridRect region{0, 0, 200, 100};
        const GridResult r = segmentGrid({{30, 30}, {50, 40}}, region, 200, 100, kRowTolerance, masks.source());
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
        const GridResult r =
            segmentGrid({{30, 30}, {62, 30}}, {0, 0, 200, 100}, 200, 100, kRowTolerance, masks.source());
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
        const GridResult r = segmentGrid({{15, 15}, {5, 85}, {150, 60}, {190, 5}}, {0, 0, 200, 100}, 200, 100,
                                         kRowTolerance, masks.source());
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
        const GridResult r = segmentGrid({{50, 40}}, {0, 0, 100, 10}, 200, 100, kRowTolerance, masks.source());
        QCOMPARE(r.polygons.size(), 1);
        QCOMPARE(r.counters.noContour, 1);
        QCOMPARE(r.polygons[0], (Polygon{{20, 40}, {119, 40}, {119, 40}, {20, 40}}));
    }

    void masksInWindowsAreOffset() {
        const auto local = maskWith(30, 20, {QRect(5, 5, 10, 8)});
        const MaskSource source = [&](Point) {
            return QList<CandidateMask>{{local.data(), QRect(100, 40, 30, 20), count(local)}};
        };
        const GridResult r = segmentGrid({{110, 50}, {112, 52}}, {90, 30, 150, 80}, 400, 300, kRowTolerance, source);
        QCOMPARE(r.polygons.size(), 1);
        QCOMPARE(r.decoded, 1);  // the second probe lies inside the offset component
        QCOMPARE(sortedVertices(r.polygons[0]), (QList<Point>{{105, 45}, {114, 45}, {105, 52}, {114, 52}}));
    }
};

QTEST_GUILESS_MAIN(TestGridSegmentation)
#include "test_grid_segmentation.moc"
