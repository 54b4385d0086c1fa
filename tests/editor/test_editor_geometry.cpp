// The editor's pure rules: view transform, hit testing, resizing, array layout, labels.
#include "editor/array_layout.h"
#include "editor/batch_labels.h"
#include "editor/hit_testing.h"
#include "editor/shape_tool.h"
#include "editor/view_transform.h"
#include "fake_context.h"

#include <QTest>

using namespace tarmelo;

// Lets these types serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(tarmelo::Box)
Q_DECLARE_METATYPE(tarmelo::Handle)
Q_DECLARE_METATYPE(tarmelo::Point)
Q_DECLARE_METATYPE(tarmelo::Polygon)

namespace {

// Absolute tolerance with a strict comparison: a difference exactly equal to eps counts as not
// near.
bool near(double a, double b, double eps = 1e-4) { return std::abs(a - b) < eps; }

// Slot A's label is pushed down into slot B; a filled and an unfilled rectangle; a hidden layer.
struct Scene {
    ImageDocument doc = makeDocument(1024, 768);
    // A and B share the edge y = 100, so A's label, pushed 60 pixels down, lands inside B.
    Slot a = makeSlot(QStringLiteral("A"), {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    Slot b = makeSlot(QStringLiteral("B"), {{0, 100}, {100, 100}, {100, 200}, {0, 200}});
    // C spans x 50–150 and D spans x 100–200, so they overlap between x = 100 and 150.
    Slot c = makeSlot(QStringLiteral("C"), {{50, 300}, {150, 300}, {150, 400}, {50, 400}});
    Slot d = makeSlot(QStringLiteral("D"), {{100, 300}, {200, 300}, {200, 400}, {100, 400}});
    // Unfilled, so only its outline band is hit; its middle is left to what lies beneath.
    Shape outline = makeShape(QStringLiteral("rect"), 400, 0, 300, 200);
    Shape filled = makeShape(QStringLiteral("ellipse"), 800, 0, 100, 100);
    Layer hidden, visible;

    // Overlays are stored hidden, visible, under. The hidden layer covers x 400–600, y 500–700,
    // and the visible one x 700–900, y 500–700.
    Scene() {
        doc.settings.labelSize = 20;  // 20 image pixels on a 1024-wide picture
        a.labelOffset = Point{0, 60};
        filled.fillOpacity = 0.5;
        hidden.id = newId();
        hidden.x = 400, hidden.y = 500, hidden.width = 200, hidden.height = 200;
        hidden.visible = false;
        // The copy takes every field of hidden, then gets its own id, position and visibility.
        visible = hidden;
        visible.id = newId();
        visible.x = 700;
        visible.visible = true;
        // The layer lies under the outline rectangle's middle, where the band does not reach.
        Layer under = visible;
        under.id = QStringLiteral("under");
        under.x = 450, under.y = 50, under.width = 100, under.height = 100;
        doc.slots = {a, b, c, d};
        doc.shapes = {outline, filled};
        doc.overlays = {hidden, visible, under};
    }
};

}  // namespace

class TestEditorGeometry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Worked row "2048x1024": 48 pixels of margin leave 952 × 552, and the scale is min(952/2048,
    // 552/1024) = 0.46484375. That scales the picture to 952 × 476, so ox = 24 and oy = (600 −
    // 476)/2 = 62. Scales are capped at 4, and the floor kMinScale works out to 0.005 from "area
    // under the margins": (40 − 100 × 0.005)/2 = 19.75. The banner counts in picture pixels:
    // 552/(1080 + 100) gives the scale, and oy = 24 + 100 × scale.
    void fit_data() {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("ox");
        QTest::addColumn<double>("oy");
        QTest::addColumn<double>("above");  // a banner strip above the picture
        QTest::newRow("2048x1024") << QSizeF(1000, 600) << QSizeF(2048, 1024) << 0.46484375 << 24.0 << 62.0 << 0.0;
        QTest::newRow("small picture capped at 4")
            << QSizeF(1000, 600) << QSizeF(100, 50) << 4.0 << 300.0 << 200.0 << 0.0;
        QTest::newRow("area under the margins")
            << QSizeF(40, 600) << QSizeF(100, 50) << kMinScale << 19.75 << 299.875 << 0.0;
        QTest::newRow("empty area") << QSizeF(0, 0) << QSizeF(1920, 1080) << kMinScale << -4.8 << -2.7 << 0.0;
        QTest::newRow("banner strip above the picture")
            << QSizeF(1000, 600) << QSizeF(1920, 1080) << 0.46779661016949153 << 50.91525423728814 << 70.77966101694915
            << 100.0;
        // The largest picture taken in, whole, in the editor of the smallest window.
        QTest::newRow("largest picture") << QSizeF(350, 460) << QSizeF(32768, 16384) << 302.0 / 32768 << 24.0 << 154.5
                                         << 0.0;
        // A zero-sized picture takes the cap of 4 and sits at the centre of the area.
        QTest::newRow("picture without size") << QSizeF(1000, 600) << QSizeF(0, 0) << 4.0 << 500.0 << 300.0 << 0.0;
    }
    void fit() {
        QFETCH(QSizeF, area);
        QFETCH(QSizeF, picture);
        QFETCH(double, scale);
        QFETCH(double, ox);
        QFETCH(double, oy);
        QFETCH(double, above);
        const ViewTransform v = fitView(area, picture.width(), picture.height(), above);
        QCOMPARE(v.scale, scale);
        QCOMPARE(v.ox, ox);
        QCOMPARE(v.oy, oy);
    }

    // One zoom step multiplies the scale by 1.12: 0.46484375 × 1.12 = 0.520625. The offsets are
    // moved so the pointer stays fixed: ox = 524 − (524 − 24) × 1.12 = −36 and oy = 362 − (362 −
    // 62) × 1.12 = 26. Zooming out divides by the same factor.
    void zoomKeepsThePointUnderThePointer() {
        const ViewTransform fitted = fitView(QSizeF(1000, 600), 2048, 1024);
        const QPointF pointer(524, 362);
        const ViewTransform v = zoomAt(fitted, pointer, true);
        QVERIFY(near(v.scale, 0.520625, 1e-12));
        QVERIFY(near(v.ox, -36, 1e-9));
        QVERIFY(near(v.oy, 26, 1e-9));
        const Point before = fitted.toImage(pointer), after = v.toImage(pointer);
        QVERIFY(near(before.x, after.x, 1e-9) && near(before.y, after.y, 1e-9));
        const ViewTransform back = zoomAt(v, pointer, false);
        QVERIFY(near(back.scale, fitted.scale, 1e-12));
    }

    // At the ceiling of 8, zooming in changes nothing, offsets included. At kMinScale, zooming out
    // also leaves the offsets as they were. Just above the floor, the result is clamped to it.
    void zoomLimits() {
        const ViewTransform top{8, 12.3, -4.7};
        const ViewTransform in = zoomAt(top, QPointF(0.1, 0.3), true);
        QCOMPARE(in.scale, 8.0);
        QCOMPARE(in.ox, 12.3);
        QCOMPARE(in.oy, -4.7);
        QCOMPARE(zoomAt({kMinScale * 1.1, 0, 0}, QPointF(10, 10), false).scale, kMinScale);
        QCOMPARE(zoomAt({kMinScale, 3, 4}, QPointF(10, 10), false).ox, 3.0);
        // Zooming goes past the fit limit of 4.
        QVERIFY(near(zoomAt({4, 0, 0}, QPointF(), true).scale, 4.48, 1e-12));
    }

    // toScreen is image × scale + offset: 100 × 0.5 + 24 = 74 and 200 × 0.5 + 62 = 162. toImage
    // undoes it exactly.
    void screenAndImageRoundTrip() {
        const ViewTransform v{0.5, 24, 62};
        QCOMPARE(v.toScreen({100, 200}), QPointF(74, 162));
        const Point p = v.toImage(QPointF(74, 162));
        QCOMPARE(p, (Point{100, 200}));
    }

    // Traces: a locked NW drag takes width from dx (150) and height from the 2:1 ratio (75),
    // keeping the opposite corner at y = 200, so y = 125. A free N drag past the bottom stops at
    // height 12 with y = 200 − 12. A locked SE drag that overshoots stops at 24 × 12, which keeps
    // 2:1. Edge handles ignore the lock and the other axis. A locked NE drag ignores dy entirely.
    void resize_data() {
        QTest::addColumn<Handle>("handle");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<Box>("expected");
        // All from the box (100, 100, 200, 100).
        QTest::newRow("nw free") << Handle::NW << 50.0 << 30.0 << false << Box{150, 130, 150, 70};
        QTest::newRow("nw locked") << Handle::NW << 50.0 << 30.0 << true << Box{150, 125, 150, 75};
        QTest::newRow("se locked to the minimum") << Handle::SE << -250.0 << 0.0 << true << Box{100, 100, 24, 12};
        QTest::newRow("edge ignores the lock") << Handle::E << 40.0 << 70.0 << true << Box{100, 100, 240, 100};
        QTest::newRow("n free past the bottom") << Handle::N << 0.0 << 500.0 << false << Box{100, 188, 200, 12};
        QTest::newRow("sw free") << Handle::SW << -20.0 << 10.0 << false << Box{80, 100, 220, 110};
        QTest::newRow("ne locked uses dx only") << Handle::NE << 100.0 << -999.0 << true << Box{100, 50, 300, 150};
    }
    void resize() {
        QFETCH(Handle, handle);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(bool, locked);
        QFETCH(Box, expected);
        const Box b = resizeBox({100, 100, 200, 100}, handle, dx, dy, locked);
        QVERIFY2(near(b.x, expected.x) && near(b.y, expected.y) && near(b.width, expected.width)
                     && near(b.height, expected.height),
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(b.x).arg(b.y).arg(b.width).arg(b.height)));
    }

    void resizeFlatLine() {
        // A horizontal line has no ratio: locked corners take 1, free corners lift it to 12.
        const Box line{0, 0, 100, 0};
        // With zero height the ratio is taken as 1, so width and height both become 120.
        const Box locked = resizeBox(line, Handle::SE, 20, 0, true);
        QCOMPARE(locked.width, 120.0);
        QCOMPARE(locked.height, 120.0);
        QCOMPARE(resizeBox(line, Handle::SE, 20, 0, false).height, 12.0);
        QCOMPARE(resizeBox(line, Handle::E, 20, 0, false).height, 0.0);
    }

    // The reach is 11 screen pixels and inclusive. At scale 0.5 that is 22 image pixels, so (122,
    // 100) still reaches nw at (100, 100). (200, 205) lies 5 pixels below the bottom edge's
    // middle.
    void handles_data() {
        QTest::addColumn<Point>("p");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("handle");
        QTest::newRow("exactly 11 px") << Point{111, 100} << 1.0 << "nw";
        QTest::newRow("just beyond 11 px") << Point{100, 111.01} << 1.0 << "";
        QTest::newRow("11 px at half scale") << Point{122, 100} << 0.5 << "nw";
        QTest::newRow("middle of the bottom") << Point{200, 205} << 1.0 << "s";
        QTest::newRow("inside, away from handles") << Point{150, 150} << 1.0 << "";
        // A box smaller than the reach: every handle is near, the first in order wins.
        QTest::newRow("tiny box takes nw") << Point{100, 100} << 0.05 << "nw";
    }
    void handles() {
        QFETCH(Point, p);
        QFETCH(double, scale);
        QFETCH(QString, handle);
        const auto h = handleAt(p, {100, 100, 200, 100}, scale);
        QCOMPARE(h ? handleName(*h) : QString(), handle);
    }

    // Vertex reach is 9 screen pixels with a strict comparison: exactly 9 misses, 8.99 hits. At
    // scale 0.5, 18 image pixels is 9 screen pixels and misses. In the last case the point is 2
    // pixels from both vertices, and the earlier index wins.
    void vertexRadiusIsStrict() {
        const Polygon square{{10, 10}, {100, 10}, {100, 100}};
        QCOMPARE(vertexAt({19, 10}, square, 1), std::nullopt);
        QCOMPARE(vertexAt({18.99, 10}, square, 1), std::optional<int>(0));
        QCOMPARE(vertexAt({28, 10}, square, 0.5), std::nullopt);  // 18 image pixels = 9 screen pixels
        QCOMPARE(vertexAt({12, 10}, Polygon{{10, 10}, {14, 10}, {100, 100}}, 1), std::optional<int>(0));  // in order
    }

    void shapeBand_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("fill");
        QTest::addColumn<Point>("p");
        QTest::addColumn<bool>("hit");
        // Scale 0.5, stroke 5: the band reaches 7 / 0.5 + 2.5 = 16.5 image pixels.
        QTest::newRow("line at 16.5") << "line" << 0.0 << Point{150, 116.5} << true;
        QTest::newRow("line at 16.6") << "line" << 0.0 << Point{150, 116.6} << false;
        QTest::newRow("line beyond its end") << "arrow" << 0.0 << Point{316, 100} << true;
        // For unfilled rectangles the outer limit is inclusive (83.5 hits) but the inner one is
        // exclusive (116.5 misses).
        QTest::newRow("rect outside at 16.5") << "rect" << 0.0 << Point{83.5, 150} << true;
        QTest::newRow("rect outside at 16.6") << "rect" << 0.0 << Point{83.4, 150} << false;
        QTest::newRow("rect inside at 16.4") << "rect" << 0.0 << Point{116.4, 150} << true;
        QTest::newRow("rect inside at 16.5") << "rect" << 0.0 << Point{116.5, 150} << false;  // inner edge
        QTest::newRow("unfilled middle") << "ellipse" << 0.0 << Point{200, 150} << false;
        // (100, 100) is the box corner, outside the ellipse's curve, yet it hits: the band is
        // measured from the box, not the curve.
        QTest::newRow("ellipse band follows the box") << "ellipse" << 0.0 << Point{100, 100} << true;
        QTest::newRow("filled middle") << "rect" << 0.3 << Point{200, 150} << true;
        // Once filled, a point 1 pixel outside the box misses even though it lies well within the
        // band's reach.
        QTest::newRow("filled just outside") << "rect" << 0.3 << Point{99, 150} << false;
    }
    // The hit test runs at scale 0.5 with the default stroke of 5.
    void shapeBand() {
        QFETCH(QString, kind);
        QFETCH(double, fill);
        QFETCH(Point, p);
        QFETCH(bool, hit);
        // Lines run along the box's diagonal; a flat box makes a horizontal line at y = 100.
        Shape s = (kind == QLatin1String("line") || kind == QLatin1String("arrow"))
                      ? makeShape(kind, 100, 100, 200, 0)
                      : makeShape(kind, 100, 100, 200, 100);
        s.fillOpacity = fill;
        QCOMPARE(pointOnShape(p, s, 0.5), hit);
    }

    // At scale 1 the band reaches 7 + 2.5 = 9.5 pixels, so a box 20 wide keeps an inner strip from
    // x = 9.5 to 10.5, and x = 10 falls in it and misses.
    void thinUnfilledBoxHitsEverywhere() {
        const Shape s = makeShape(QStringLiteral("rect"), 0, 0, 18, 200);
        QVERIFY(pointOnShape({9, 100}, s, 1));  // 18 < 2 × 9.5: no inner box left
        QVERIFY(!pointOnShape({10, 100}, makeShape(QStringLiteral("rect"), 0, 0, 20, 200), 1));
    }

    // "trbl" runs from top-right to bottom-left, so (90, 10) lies on it and (10, 10) lies off it.
    void trblLineRunsAlongTheOtherDiagonal() {
        Shape s = makeShape(QStringLiteral("line"), 0, 0, 100, 100);
        s.diag = QStringLiteral("trbl");
        QVERIFY(pointOnShape({90, 10}, s, 1));
        QVERIFY(!pointOnShape({10, 10}, s, 1));
    }

    // A two-point polygon encloses no area, so nothing is inside it.
    void pointInPolygonEvenOdd() {
        const Polygon square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        QVERIFY(pointInPolygon({5, 5}, square));
        QVERIFY(!pointInPolygon({15, 5}, square));
        QVERIFY(!pointInPolygon({5, 5}, Polygon{{0, 0}, {10, 10}}));
        // A bow tie's crossing centre is covered twice, so it counts as outside under even-odd.
        const Polygon star{{0, 0}, {30, 0}, {5, 20}, {15, -10}, {25, 20}};
        QVERIFY(!pointInPolygon({15, 5}, star));
        QVERIFY(pointInPolygon({3, 1}, star));
    }

    // Past the end the distance is taken to the end point: (13, 4) to (10, 0) is 5 by 3-4-5. A
    // zero-length segment gives the plain point distance.
    void distanceToSegmentClampsAndHandlesPoints() {
        QCOMPARE(distanceToSegment({5, 5}, {0, 0}, {10, 0}), 5.0);
        QCOMPARE(distanceToSegment({13, 4}, {0, 0}, {10, 0}), 5.0);
        QCOMPARE(distanceToSegment({3, 4}, {0, 0}, {0, 0}), 5.0);
    }

    // With size 88 and a measured text width of 100, halfWidth = 100/2 + 22 = 72, never less than
    // 44. halfHeight is 0.7 × 88 = 61.6. Without a measurement the half width is 0.9 × 88 = 79.2.
    // The box is centred on the first argument and its edge counts as inside: 10 + 72 = 82 hits,
    // 82.01 misses.
    void labelBoxSize() {
        const LabelBox measured = labelBoxFor({10, 20}, 88, 100);
        QCOMPARE(measured.halfWidth, 72.0);
        QVERIFY(near(measured.halfHeight, 61.6, 1e-9));
        QCOMPARE(labelBoxFor({}, 88, 10).halfWidth, 44.0);  // never narrower than half the size
        QVERIFY(near(labelBoxFor({}, 88, std::nullopt).halfWidth, 79.2, 1e-9));
        QVERIFY(pointInLabelBox({82, 20}, measured));
        QVERIFY(!pointInLabelBox({82.01, 20}, measured));
    }

    // The width scales linearly with the size: doubling 44 to 88 doubles it within 1e-6. Each
    // result is optional, so all three are checked first.
    void labelWidthIsMeasuredInBoldAtTheSize() {
        const auto narrow = measureLabelWidth(QStringLiteral("1"), 44);
        const auto wide = measureLabelWidth(QStringLiteral("SOLT 188"), 44);
        const auto wideDouble = measureLabelWidth(QStringLiteral("SOLT 188"), 88);
        QVERIFY(narrow && wide && wideDouble);
        QVERIFY(*wide > *narrow);
        QVERIFY(near(*wideDouble, 2 * *wide, 1e-6));
    }

    // Priorities shown by the rows: a label beats a neighbour's body, the later of overlapping
    // slots wins, and an unfilled shape's middle falls through to the layer "under". Hidden layers
    // are never picked by their body. A selected object's handle or vertex keeps the selection and
    // starts a resize or vertex drag, even for a hidden layer; (57, 402) is within reach of C's
    // corner (50, 400).
    void objectUnderPointer_data() {
        QTest::addColumn<Point>("p");
        QTest::addColumn<QString>("selected");  // "slot", "layer", "hiddenLayer", "shape" or ""
        QTest::addColumn<QString>("drag");
        QTest::addColumn<QString>("target");  // what gets selected: a label, or "keep" / "clear"
        QTest::newRow("body") << Point{50, 30} << ""
                              << "body"
                              << "A";
        QTest::newRow("label overhanging a neighbour") << Point{50, 112} << ""
                                                       << "label"
                                                       << "A";
        QTest::newRow("later of two overlapping slots") << Point{125, 350} << ""
                                                        << "body"
                                                        << "D";
        QTest::newRow("unfilled shape middle falls through") << Point{500, 100} << ""
                                                             << "layer-move"
                                                             << "under";
        QTest::newRow("unfilled shape outline") << Point{401, 100} << ""
                                                << "shape-move"
                                                << "rect";
        QTest::newRow("filled shape anywhere") << Point{850, 50} << ""
                                               << "shape-move"
                                               << "ellipse";
        QTest::newRow("hidden layer is not picked") << Point{500, 600} << ""
                                                    << ""
                                                    << "clear";
        QTest::newRow("visible layer") << Point{800, 600} << ""
                                       << "layer-move"
                                       << "visible";
        QTest::newRow("selected hidden layer handle") << Point{600, 700} << "hiddenLayer"
                                                      << "layer-resize"
                                                      << "keep";
        QTest::newRow("selected shape handle") << Point{700, 200} << "shape"
                                               << "shape-resize"
                                               << "keep";
        QTest::newRow("selected slot vertex") << Point{57, 402} << "slot"
                                              << "vertex"
                                              << "keep";
        QTest::newRow("nothing") << Point{300, 700} << ""
                                 << ""
                                 << "clear";
    }
    void objectUnderPointer() {
        QFETCH(Point, p);
        QFETCH(QString, selected);
        QFETCH(QString, drag);
        QFETCH(QString, target);
        Scene scene;
        Selection sel;
        if (selected == QLatin1String("slot"))
            sel.slotId = scene.c.id;
        else if (selected == QLatin1String("hiddenLayer"))
            sel.layerId = scene.hidden.id;
        else if (selected == QLatin1String("shape"))
            sel.shapeId = scene.outline.id;
        // Scale 1, and the last argument false, so a resize drag would not keep the aspect.
        const PressTarget t = tarmelo::objectUnderPointer(scene.doc, scene.doc.settings, sel, p, 1, false);
        QCOMPARE(t.drag ? dragKind(*t.drag) : QString(), drag);
        using Select = PressTarget::Select;
        QString got;
        switch (t.select) {
        case Select::Keep:
            got = QStringLiteral("keep");
            break;
        case Select::Clear:
            got = QStringLiteral("clear");
            break;
        case Select::Slot:
            for (const Slot& s : scene.doc.slots)
                if (s.id == t.id)
                    got = s.label;
            break;
        case Select::Shape:
            for (const Shape& s : scene.doc.shapes)
                if (s.id == t.id)
                    got = s.kind;
            break;
        case Select::Layer:
            got = t.id == scene.visible.id ? QStringLiteral("visible") : t.id;
            break;
        }
        QCOMPARE(got, target);
    }

    void handlesBeforeTheLabelOfANarrowSlot_data() {
        QTest::addColumn<bool>("fit");
        QTest::newRow("fitted labels") << true;
        QTest::newRow("full-size labels") << false;
    }
    // For each corner the press is moved 3 pixels inward: leftward for corners 1 and 2 on the
    // right, upward for corners 2 and 3 at the bottom.
    void handlesBeforeTheLabelOfANarrowSlot() {
        // A bay 40 pixels wide on a 1920-wide screenshot, where a full-size label (82 pixels) lies
        // over all four corners.
        QFETCH(bool, fit);
        ImageDocument doc = makeDocument(1920, 1080);
        doc.settings.labelFit = fit;
        const Slot narrow = makeSlot(QStringLiteral("SOLT 12"), {{500, 300}, {540, 300}, {540, 420}, {500, 420}});
        doc.slots = {narrow};
        const Selection selected{narrow.id, {}, {}};
        for (int i = 0; i < 4; ++i) {
            const Point corner = narrow.points[i];
            // A little inside the bay, where the full-size label box reaches.
            const Point press{corner.x + (i == 1 || i == 2 ? -3 : 3), corner.y + (i >= 2 ? -3 : 3)};
            // Confirms the press really lies under the label, so the row does test that vertices
            // take priority over the label.
            if (!fit)
                QVERIFY(pointInLabelBox(press, labelBox(narrow, doc.settings, doc.width)));
            const PressTarget t = tarmelo::objectUnderPointer(doc, doc.settings, selected, press, 1, false);
            QVERIFY(t.drag && std::holds_alternative<drag::Vertex>(*t.drag));
            QCOMPARE(std::get<drag::Vertex>(*t.drag).index, i);
            QVERIFY(t.select == PressTarget::Select::Keep);
        }
        // Between the corners the label is still taken.
        const PressTarget middle = tarmelo::objectUnderPointer(doc, doc.settings, selected, {520, 360}, 1, false);
        QCOMPARE(middle.drag ? dragKind(*middle.drag) : QString(), QStringLiteral("label"));
    }

    // (401, 199) is 1 pixel from the outline's SW corner (400, 200). The final true becomes
    // keepAspect in the resize drag, along with the starting box and press point.
    void resizeDragRemembersThePress() {
        Scene scene;
        const PressTarget t =
            tarmelo::objectUnderPointer(scene.doc, scene.doc.settings, {{}, {}, scene.outline.id}, {401, 199}, 1, true);
        const auto* r = std::get_if<drag::ShapeResize>(&*t.drag);
        QVERIFY(r);
        QCOMPARE(r->handle, Handle::SW);
        QCOMPARE(r->start, (Box{400, 0, 300, 200}));
        QCOMPARE(r->startPoint, (Point{401, 199}));
        QVERIFY(r->keepAspect);
    }

    // Pan and drawing tools set their cursor whatever is under the pointer or selected. With
    // select, (700, 200) is the outline's SE corner and (900, 500) is the visible layer's NE
    // corner. Hovering an unselected shape or a selected slot leaves the arrow.
    void cursor_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<Point>("hover");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("cursor");
        QTest::newRow("pan") << "pan" << Point{} << "" << int(Qt::OpenHandCursor);
        QTest::newRow("polygon") << "polygon" << Point{} << "" << int(Qt::CrossCursor);
        QTest::newRow("array") << "array" << Point{} << "shape" << int(Qt::CrossCursor);
        QTest::newRow("shape corner") << "select" << Point{700, 200} << "shape" << int(Qt::SizeFDiagCursor);
        QTest::newRow("shape top edge") << "select" << Point{550, 0} << "shape" << int(Qt::SizeVerCursor);
        QTest::newRow("on the shape") << "select" << Point{405, 50} << "shape" << int(Qt::SizeAllCursor);
        QTest::newRow("layer ne corner") << "select" << Point{900, 500} << "layer" << int(Qt::SizeBDiagCursor);
        QTest::newRow("inside the layer") << "select" << Point{800, 600} << "layer" << int(Qt::SizeAllCursor);
        QTest::newRow("slots never change it") << "select" << Point{50, 50} << "slot" << int(Qt::ArrowCursor);
        QTest::newRow("nothing selected") << "select" << Point{405, 100} << "" << int(Qt::ArrowCursor);
    }
    void cursor() {
        QFETCH(QString, tool);
        QFETCH(Point, hover);
        QFETCH(QString, selected);
        QFETCH(int, cursor);
        Scene scene;
        Selection sel;
        if (selected == QLatin1String("shape"))
            sel.shapeId = scene.outline.id;
        else if (selected == QLatin1String("layer"))
            sel.layerId = scene.visible.id;
        else if (selected == QLatin1String("slot"))
            sel.slotId = scene.a.id;
        QCOMPARE(int(cursorFor(tool, hover, &scene.doc, sel, 1)), cursor);
    }

    // The source cell is (100, 100, 40, 80), and cells are listed row by row. With rows 2, columns
    // 3 and gaps 8, x steps by 40 + 8 = 48 and y by 80 + 8 = 88. At 30° the column step of 50
    // turns to (50 cos 30°, 50 sin 30°) = (43.30, 25). The first cell turns about its top-left
    // corner. A gap of −50 gives a step of −10, so cells overlap.
    void arrayLayout_data() {
        QTest::addColumn<ArrayParams>("params");
        QTest::addColumn<QList<Point>>("corners");  // the top-left corner of every cell
        QTest::addColumn<Polygon>("first");
        QTest::newRow("2 x 3 straight") << ArrayParams{2, 3, 8, 8, 0}
                                        << QList<Point>{{100, 100}, {148, 100}, {196, 100},
                                                        {100, 188}, {148, 188}, {196, 188}}
                                        << Polygon{{100, 100}, {140, 100}, {140, 180}, {100, 180}};
        QTest::newRow("1 x 2 at 30 degrees")
            << ArrayParams{1, 2, 10, 8, 30} << QList<Point>{{100, 100}, {143.3013, 125}}
            << Polygon{{100, 100}, {134.641, 120}, {94.641, 189.282}, {60, 169.282}};
        QTest::newRow("overlapping gaps") << ArrayParams{1, 2, -50, 8, 0} << QList<Point>{{100, 100}, {90, 100}}
                                          << Polygon{{100, 100}, {140, 100}, {140, 180}, {100, 180}};
    }
    void arrayLayout() {
        QFETCH(ArrayParams, params);
        QFETCH(QList<Point>, corners);
        QFETCH(Polygon, first);
        const QList<Polygon> cells = tarmelo::arrayLayout({100, 100, 40, 80}, params);
        QCOMPARE(cells.size(), corners.size());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            QVERIFY2(near(cells[i][0].x, corners[i].x) && near(cells[i][0].y, corners[i].y),
                     qPrintable(QStringLiteral("cell %1 at %2, %3").arg(i).arg(cells[i][0].x).arg(cells[i][0].y)));
        }
        for (int k = 0; k < 4; ++k)
            QVERIFY(near(cells[0][k].x, first[k].x) && near(cells[0][k].y, first[k].y));
    }

    // 50 rows by 50 columns yields all 2500 cells.
    void largestArray() { QCOMPARE(tarmelo::arrayLayout({0, 0, 10, 10}, {50, 50, 0, 0, 0}).size(), 2500); }

    // fieldValue skips leading spaces, reads a leading integer and ignores the rest. It truncates
    // fractions toward zero (−2.5 gives −2) and clamps to the range, saturating on huge input.
    // With no number it keeps the fallback, here 7.
    void arrayFields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("stored");
        QTest::newRow("rows 80") << "80" << 1 << 50 << 50;
        QTest::newRow("rows 0") << "0" << 1 << 50 << 1;
        QTest::newRow("empty keeps") << "" << 1 << 50 << 7;
        QTest::newRow("gap -300") << "-300" << -200 << 400 << -200;
        QTest::newRow("fraction dropped") << "3.9" << 1 << 50 << 3;
        QTest::newRow("negative fraction") << "-2.5" << -200 << 400 << -2;
        QTest::newRow("trailing text") << " 12px" << 1 << 50 << 12;
        QTest::newRow("sign alone keeps") << "-" << -200 << 400 << 7;
        QTest::newRow("text keeps") << "abc" << 1 << 50 << 7;
        QTest::newRow("huge saturates") << "99999999999999" << -200 << 400 << 400;
    }
    void arrayFields() {
        QFETCH(QString, text);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, stored);
        QCOMPARE(fieldValue(text, {min, max}, 7), stored);
    }

    // A trailing number is incremented with leading zeros dropped (A007 → A7), and trailing blanks
    // are trimmed. When the text does not end in digits, " 1", " 2"… are appended, so empty text
    // gives " 1".
    void batchLabels_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("SOLT 5") << "SOLT 5" << QStringList{"SOLT 5", "SOLT 6", "SOLT 7"};
        QTest::newRow("bare number") << "5" << QStringList{"5", "6", "7"};
        QTest::newRow("empty") << "" << QStringList{" 1", " 2", " 3"};
        QTest::newRow("no digits") << "车位" << QStringList{"车位 1", "车位 2", "车位 3"};
        QTest::newRow("trailing blank") << "SOLT 9 " << QStringList{"SOLT 9", "SOLT 10", "SOLT 11"};
        QTest::newRow("digits glued to text") << "A007" << QStringList{"A7", "A8", "A9"};
        QTest::newRow("digits inside only") << "B2 东" << QStringList{"B2 东 1", "B2 东 2", "B2 东 3"};
    }
    void batchLabels() {
        QFETCH(QString, first);
        QFETCH(QStringList, labels);
        QCOMPARE(tarmelo::batchLabels(first, 3), labels);
    }

    void shapeDrags_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Point>("from");
        QTest::addColumn<Point>("to");
        QTest::addColumn<bool>("made");
        QTest::addColumn<Box>("box");
        QTest::addColumn<QString>("diag");
        QTest::newRow("rect 6 x 50") << "rect" << Point{0, 0} << Point{6, 50} << false << Box{} << "";
        QTest::newRow("rect 7 x 7") << "rect" << Point{10, 10} << Point{17, 17} << true << Box{10, 10, 7, 7} << "tlbr";
        QTest::newRow("flat line") << "line" << Point{0, 0} << Point{50, 0} << true << Box{0, 0, 50, 0} << "tlbr";
        QTest::newRow("short line") << "line" << Point{0, 0} << Point{4, 4} << false << Box{} << "";
        QTest::newRow("arrow up-left") << "arrow" << Point{300, 200} << Point{100, 50} << true << Box{100, 50, 200, 150}
                                       << "tlbr";
        QTest::newRow("arrow up-right") << "arrow" << Point{100, 200} << Point{300, 50} << true
                                        << Box{100, 50, 200, 150} << "trbl";
    }
    void shapeDrags() {
        QFETCH(QString, kind);
        QFETCH(Point, from);
        QFETCH(Point, to);
        QFETCH(bool, made);
        QFETCH(Box, box);
        QFETCH(QString, diag);
        const auto shape = shapeFromDrag(kind, from, to);
        QCOMPARE(shape.has_value(), made);
        if (!shape)
            return;
        QCOMPARE(boxOf(*shape), box);
        QCOMPARE(shape->diag, diag);
        QCOMPARE(shape->kind, kind);
        QCOMPARE(shape->strokeColor, QStringLiteral("#ffd23f"));
        QCOMPARE(shape->strokeWidth, 5.0);
        QCOMPARE(shape->fillOpacity, 0.0);
    }
};

// Unlike QTEST_GUILESS_MAIN, QTEST_MAIN creates a GUI application object.
QTEST_MAIN(TestEditorGeometry)
#include "test_editor_geometry.moc"
