// Pixel tests of the map renderer: sampled pixels and measured regions with tolerances, no
// golden files, so fallback fonts do not matter.
#include "render/colors.h"
#include "render/map_measures.h"
#include "render/map_renderer.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QTransform>

#include <cmath>
#include <functional>

using namespace tarmelo;

// Registers MapSettings with Qt's meta-type system, which QTest::addColumn and QFETCH need in
// order to carry whole settings objects as data columns in bannerFallbacksDrawTheSame.
Q_DECLARE_METATYPE(tarmelo::MapSettings)

namespace {
// Uses the premultiplied 32-bit format, so pixel() returns premultiplied channels and every
// expected colour below is written premultiplied. The default fill leaves the image fully
// transparent, so alpha alone shows where anything was drawn.
QImage blank(int w, int h, QColor fill = Qt::transparent) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

template <typename Draw>
QImage drawn(int w, int h, Draw&& draw) {
    // Paints on a fresh transparent image and ends the painter before returning, so all drawing is
    // flushed into the image the caller inspects.
    QImage image = blank(w, h);
    QPainter p(&image);
    draw(p);
    p.end();
    return image;
}

// Coverage across a horizontal edge: the summed alpha of one column, in pixels of full colour.
double columnCoverage(const QImage& image, int x, int y0, int y1, double alpha = 1.0) {
    // Sums alpha over rows y0 to y1 inclusive and divides by the stroke's own alpha, so a band of
    // partly covered pixels counts as its width in whole pixels. For example, a 7.5-pixel white
    // line at 0.95 sums to about 7.125 and reports 7.5. The window must span the whole stroke for
    // the result to be its full width.
    double sum = 0;
    for (int y = y0; y <= y1; ++y)
        sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum / alpha;
}

using PixelTest = std::function<bool(QRgb)>;

QRect inkBounds(const QImage& image, const PixelTest& ink) {
    // Grows a default null QRect by one-pixel rects, so the result is the smallest box around
    // every passing pixel and stays empty when no pixel passes.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ink(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The thresholds pick out near-pure green label fill and near-pure blue label outline. Because
// channels are premultiplied, faint antialiased edge pixels fall below 160 and are left out, while
// the default red slot fill and white outline fail both tests.
bool greenInk(QRgb c) { return qGreen(c) > 160 && qRed(c) < 90 && qBlue(c) < 90; }
bool blueInk(QRgb c) { return qBlue(c) > 160 && qRed(c) < 90 && qGreen(c) < 90; }

bool closeTo(QRgb pixel, QColor expected, int tolerance = 3) {
    // Compares all four channels, alpha included, each within the tolerance, so the expected
    // colour must be given premultiplied to match a pixel read from these images.
    return qAbs(qRed(pixel) - expected.red()) <= tolerance && qAbs(qGreen(pixel) - expected.green()) <= tolerance
           && qAbs(qBlue(pixel) - expected.blue()) <= tolerance && qAbs(qAlpha(pixel) - expected.alpha()) <= tolerance;
}

QByteArray describe(QRgb c) {
    // Formats a pixel as r,g,b,a for the failure messages of QVERIFY2.
    return QByteArray::number(qRed(c)) + "," + QByteArray::number(qGreen(c)) + "," + QByteArray::number(qBlue(c)) + ","
           + QByteArray::number(qAlpha(c));
}

Slot slotOf(Polygon points, const QString& label = {}) {
    // Each call takes a new id from newId, so two slots built from the same points stay distinct.
    Slot s;
    s.id = newId();
    s.label = label;
    s.points = std::move(points);
    return s;
}

// Rows of ten bays as an organiser marks a yard: `bay` pixels wide (give or take 8 %), 2.2 bays
// deep, each row turned by up to 5°, numbered as the tools number them.
QList<Slot> bayRows(int width, int height, double bay, quint32 seed) {
    // The fixed seed makes a data row yield the same yard on every run.
    QRandomGenerator rng(seed);
    QList<Slot> slots;
    const double depth = 2.2 * bay;
    const double pitch = depth + 1.5 * bay;
    // Rows are spaced depth plus 1.5 bays apart. For example, bay 60 and height 1080 give depth
    // 132 and pitch 222, with rows centred at 174, 396, 618 and 840. The next row, at 1062, would
    // end past 1026 (0.95 × 1080), so that yard has 40 slots.
    for (double y = 0.1 * height + depth / 2; y + depth / 2 < 0.95 * height; y += pitch) {
        QTransform turn;
        // The row's pivot lies between 0.4 and 0.6 of the width, and the rotation of −5° to 5°
        // turns the row about that pivot, because the rotation is applied in the translated frame.
        turn.translate(width * (0.4 + 0.2 * rng.generateDouble()), y);
        turn.rotate(10 * rng.generateDouble() - 5);
        for (int i = 0; i < 10; ++i) {
            // Cells start a full bay apart at (i − 5) × bay but are 0.92 to 1.08 bays wide, so
            // neighbours may overlap, or leave a gap, of up to 8 % of a bay.
            const double w = bay * (0.92 + 0.16 * rng.generateDouble());
            const QPolygonF cell = turn.map(QPolygonF(QRectF((i - 5) * bay, -depth / 2, w, depth)));
            Polygon points;
            // A QPolygonF built from a QRectF is closed by repeating its first corner, giving five
            // points, so only the first four are copied.
            for (int k = 0; k < 4; ++k)
                points.append({cell[k].x(), cell[k].y()});
            // Numbers run on across rows from 1 and are passed through slotLabel with the fixed
            // prefix.
            slots.append(slotOf(points, slotLabel(QStringLiteral("SOLT"), int(slots.size()) + 1)));
        }
    }
    return slots;
}

MapSettings quietSettings() {
    // Sets the label fill to pure green so greenInk finds it, with no slot fill and no label
    // outline to blend into it.
    MapSettings s;
    s.labelFit = false;  // the full size, which the tests below measure
    s.fillOpacity = 0;
    s.labelColor = "#00ff00";
    s.labelStrokeWidth = 0;
    return s;
}

MapSettings emptyBanner() {
    // Clears the title and logo text so only the gradient and bottom line remain. The route label
    // is a single space because an empty one falls back to ROUTE and the route, as
    // bannerFallbacksDrawTheSame shows, while a space draws no visible glyph.
    MapSettings s;
    s.activityName.clear();
    s.logoText.clear();
    s.routeLabel = " ";
    return s;
}

// A 40 × 40 picture, transparent but for a blue square from 10 to 30.
QImage framedSquare() {
    // The 10-pixel transparent border lets outline tests tell the opaque silhouette apart from the
    // layer's box.
    QImage picture = blank(40, 40);
    QPainter p(&picture);
    p.fillRect(10, 10, 20, 20, Qt::blue);
    return picture;
}

Layer layerOf(const QImage& picture, double x, double y, double w, double h) {
    // Sets the layer's box in document units; drawLayers multiplies them by its scale, as the
    // expected edges at 110 × scale in tintedOutlineRim show.
    Layer l;
    l.id = newId();
    l.bitmap = picture;
    l.x = x, l.y = y, l.width = w, l.height = h;
    return l;
}
}  // namespace

// Qt Test runs each private slot as a test function. A slot named X_data feeds X once per newRow,
// and QFETCH reads the values back by column name.
class TestMapRenderer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bannerHeightOnTheSurface_data() {
        QTest::addColumn<double>("docWidth");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("height");
        // The rows match a banner height of docWidth / 19.2 × scale, rounded: 1024 / 19.2 = 53.3
        // gives 53, and 1920 at 0.5 gives 50.
        QTest::newRow("1920 at 1") << 1920.0 << 1.0 << 100;
        QTest::newRow("1024 at 1") << 1024.0 << 1.0 << 53;
        QTest::newRow("3840 at 1") << 3840.0 << 1.0 << 200;
        QTest::newRow("2560 at 1") << 2560.0 << 1.0 << 133;
        QTest::newRow("1920 at 0.5") << 1920.0 << 0.5 << 50;
    }
    void bannerHeightOnTheSurface() {
        QFETCH(double, docWidth);
        QFETCH(double, scale);
        QFETCH(int, height);
        // The surface is the document width at the given scale and 20 rows taller than the banner,
        // so the banner's lower edge can be seen.
        const int w = qRound(docWidth * scale);
        const QImage image =
            drawn(w, height + 20, [&](QPainter& p) { drawBanner(p, emptyBanner(), docWidth, scale, {}); });
        const int x = w / 4;
        // The last banner row must be fully opaque and the next one fully transparent, which pins
        // the height to the exact pixel.
        QCOMPARE(qAlpha(image.pixel(x, height - 1)), 255);
        QCOMPARE(qAlpha(image.pixel(x, height)), 0);
        QCOMPARE(qAlpha(image.pixel(w - 1, 0)), 255);  // the full width
    }

    void bannerOutOfViewIsLeftOut_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<double>("logoRim");
        // The banner is 52 high: views starting in it, just below it, and past its reach.
        QTest::newRow("in the banner") << 40 << 0.0;
        // The views start inside the banner, right at its lower edge, below the title's shadow,
        // below everything, and inside the reach of a wide logo rim.
        QTest::newRow("just below") << 53 << 0.0;
        QTest::newRow("below the title's reach") << 110 << 0.0;
        QTest::newRow("past every reach") << 140 << 0.0;
        // A 100-pixel logo rim reaches well below the 52-pixel banner, so a view starting at 125
        // must still show it.
        QTest::newRow("within a wide logo rim") << 125 << 100.0;
    }
    // A view below the banner leaves it out; the pixels it shows are those of the whole banner's
    // drawing, tall titles, shadows and the logo's rim included.
    void bannerOutOfViewIsLeftOut() {
        // Renders the whole 1000 × 400 scene once, and again into a 120-row view shifted up by
        // top. If a view below the banner dropped any of the banner's ink, the two images would
        // differ.
        QFETCH(int, top);
        QFETCH(double, logoRim);
        MapSettings s;
        // The title mixes CJK characters with accented and descending Latin letters, so its ink
        // reaches far above and below its line.
        s.activityName = QStringLiteral("车队活动 Ågjy 夜间");
        s.route = QStringLiteral("Ågjy 7");
        s.logoImage = QStringLiteral("logo");
        s.logoStrokeWidth = logoRim;
        s.logoStrokeColor = QStringLiteral("#ffcc00");
        // A 60 × 60 logo whose opaque part is the inner 40 × 40 blue square, so the rim follows
        // that square.
        const QImage logo = drawn(60, 60, [](QPainter& p) { p.fillRect(10, 10, 40, 40, Qt::blue); });
        const auto draw = [&](QPainter& p) {
            // An opaque dark background makes every mark, even a translucent shadow, change the
            // pixels being compared.
            p.fillRect(QRect(0, 0, 1000, 400), QColor(30, 40, 50));
            drawBanner(p, s, 1000, 1, logo);
        };
        const QImage whole = drawn(1000, 400, draw);
        const QImage view = drawn(1000, 120, [&](QPainter& p) {
            p.translate(0, -top);
            draw(p);
        });
        // QCOMPARE on QImage compares size, format and every pixel.
        QCOMPARE(view, whole.copy(0, top, 1000, 120));
        // With a rim, the top-left of the view must differ from plain background, so the test
        // cannot pass merely because both images are empty there.
        if (logoRim > 0)
            QVERIFY(view.pixel(40, 0) != qRgb(30, 40, 50));  // the rim shows
    }

    void outlineWidths_data() {
        QTest::addColumn<double>("docWidth");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("strokeWidth");
        QTest::addColumn<double>("expected");
        // The expected width is strokeWidth × u × scale, with u = docWidth / 1024: 4 × 1.875 =
        // 7.5, and at scale 0.5 this halves to 3.75.
        QTest::newRow("u 1.875") << 1920.0 << 1.0 << 4.0 << 7.5;
        QTest::newRow("u 0.9375 at scale 0.5") << 1920.0 << 0.5 << 4.0 << 3.75;
        // 4 × 1 × 0.1 = 0.4 pixels, which is below one, so the outline is drawn 1 pixel wide; even
        // a zero width gives 1.
        QTest::newRow("below one pixel floors to 1") << 1024.0 << 0.1 << 4.0 << 1.0;
        QTest::newRow("zero still 1") << 1024.0 << 1.0 << 0.0 << 1.0;
    }
    void outlineWidths() {
        QFETCH(double, docWidth);
        QFETCH(double, scale);
        QFETCH(double, strokeWidth);
        QFETCH(double, expected);
        MapSettings s = quietSettings();
        s.strokeWidth = strokeWidth;
        // A square whose top edge sits at y = 40 output pixels.
        const double a = 40 / scale, b = 160 / scale;
        const QImage image = drawn(200, 200, [&](QPainter& p) {
            drawSlots(p, {slotOf({{a, a}, {b, a}, {b, b}, {a, b}})}, s, docWidth, scale);
        });
        // At y = 40 the line's centre should be white at 0.95 opacity. Lines under 2 pixels are
        // too thin to cover a pixel fully, so they skip this check.
        QVERIFY(closeTo(image.pixel(100, 40), QColor::fromRgbF(1, 1, 1, 0.95f), 40) || expected < 2);
        // Rows 25 to 55 hold the whole stroke, which at 7.5 pixels spans about 36 to 44, and the
        // 0.95 undoes the stroke's opacity.
        const double measured = columnCoverage(image, 100, 25, 55, 0.95);
        QVERIFY2(qAbs(measured - expected) < 0.2, qPrintable(QString::number(measured)));
    }

    void shapeLineWidths_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("strokeWidth");
        QTest::addColumn<double>("expected");
        // With docWidth 1024, shapes scale by scale alone, so a width of 5 at 0.5 becomes 2.5. A
        // rectangle with width 0 has no outline, while a line with 0 still draws 1 pixel; below
        // one pixel, both are floored to 1.
        QTest::newRow("rect 5 at u 1") << "rect" << 1.0 << 5.0 << 5.0;
        QTest::newRow("rect 5 at u 0.5") << "rect" << 0.5 << 5.0 << 2.5;
        QTest::newRow("rect floor") << "rect" << 0.1 << 2.0 << 1.0;
        QTest::newRow("rect without outline") << "rect" << 1.0 << 0.0 << 0.0;
        QTest::newRow("ellipse 6") << "ellipse" << 1.0 << 6.0 << 6.0;
        QTest::newRow("line with 0 is 1 px") << "line" << 1.0 << 0.0 << 1.0;
        QTest::newRow("line floor") << "line" << 0.1 << 3.0 << 1.0;
    }
    void shapeLineWidths() {
        QFETCH(QString, kind);
        QFETCH(double, scale);
        QFETCH(double, strokeWidth);
        QFETCH(double, expected);
        Shape shape;
        shape.kind = kind;
        shape.strokeColor = "#ffd23f";
        shape.strokeWidth = strokeWidth;
        shape.fillColor = "#ffd23f";
        // Zero fill opacity leaves only the outline, so the column coverage measures the stroke
        // and the centre stays empty.
        shape.fillOpacity = 0;
        // The top edge (or the line) runs at y = 40 output pixels through x = 100.
        shape.x = 40 / scale, shape.y = 40 / scale, shape.width = 120 / scale;
        // A line has zero height, so it runs horizontally along y = 40 from x = 40 to 160 output
        // pixels.
        shape.height = kind == "line" ? 0 : 120 / scale;
        const QImage image = drawn(200, 200, [&](QPainter& p) { drawShapes(p, {shape}, 1024, scale); });
        const double measured = columnCoverage(image, 100, 25, 55);
        QVERIFY2(qAbs(measured - expected) < 0.2, qPrintable(QString::number(measured)));
        QCOMPARE(qAlpha(image.pixel(100, 100)), 0);  // hollow
    }

    void shapeFills() {
        Shape filled;
        filled.kind = "rect";
        filled.x = 150, filled.y = 150, filled.width = -100, filled.height = -100;  // normalises to 50..150
        filled.strokeWidth = 0;
        filled.strokeColor = "#000000";
        filled.fillColor = "#0000ff";
        // 0.6 × 255 = 153 is both the expected alpha and the premultiplied blue below.
        filled.fillOpacity = 0.6;
        Shape line = filled;
        line.kind = "line";
        // Copies the rectangle's colours but becomes a black line at y = 180 whose zero width
        // still draws 1 pixel, and whose fill opacity must have no effect.
        line.x = 20, line.y = 180, line.width = 160, line.height = 0, line.fillOpacity = 0.5;
        const QImage image = drawn(200, 200, [&](QPainter& p) { drawShapes(p, {filled, line}, 1024, 1); });
        // Blue at 0.6, premultiplied, with no outline colour mixed in at the edge either.
        QVERIFY2(closeTo(image.pixel(100, 100), QColor(0, 0, 153, 153), 1), describe(image.pixel(100, 100)));
        // Pixel 51 sits just inside the left edge at 50, where a black outline would darken the
        // blue if one were drawn.
        QVERIFY2(closeTo(image.pixel(51, 100), QColor(0, 0, 153, 153), 1), describe(image.pixel(51, 100)));
        QCOMPARE(qAlpha(image.pixel(45, 100)), 0);   // nothing outside the box
        QCOMPARE(qAlpha(image.pixel(100, 178)), 0);  // a line is never filled
        // The line itself still leaves ink on its own row.
        QVERIFY(qAlpha(image.pixel(100, 180)) > 0);
    }

    void arrowHeadAtTheSecondEnd_data() {
        QTest::addColumn<QString>("diag");
        QTest::addColumn<QPointF>("head");
        QTest::addColumn<QPointF>("tail");
        // tlbr runs from the box's top-left (200, 200) to its bottom-right (600, 400), and trbl
        // from its top-right (600, 200) to its bottom-left (200, 400). The head belongs at the
        // second point.
        QTest::newRow("tlbr: bottom right") << "tlbr" << QPointF(600, 400) << QPointF(200, 200);
        QTest::newRow("trbl: bottom left") << "trbl" << QPointF(200, 400) << QPointF(600, 200);
    }
    void arrowHeadAtTheSecondEnd() {
        QFETCH(QString, diag);
        QFETCH(QPointF, head);
        QFETCH(QPointF, tail);
        Shape arrow;
        arrow.kind = "arrow";
        arrow.diag = diag;
        arrow.x = 200, arrow.y = 200, arrow.width = 400, arrow.height = 200;
        arrow.strokeColor = "#ffffff";
        arrow.strokeWidth = 5;
        // Draws the same shape as a plain line; the pixels where the arrow is more opaque by over
        // 64 alpha are then the head alone.
        Shape line = arrow;
        line.kind = "line";
        const QImage withHead = drawn(800, 600, [&](QPainter& p) { drawShapes(p, {arrow}, 1024, 1); });
        const QImage without = drawn(800, 600, [&](QPainter& p) { drawShapes(p, {line}, 1024, 1); });
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if (qAlpha(withHead.pixel(x, y)) - qAlpha(without.pixel(x, y)) > 64)
                    sx += x, sy += y, ++n;
        // More than 20 such pixels show that a head was drawn at all before its centroid is used.
        QVERIFY(n > 20);
        const QPointF centre(sx / n, sy / n);
        // Head length max(5 × 3.2, 10) = 16 px, so the extra ink lies within 16 px of its end.
        QVERIFY2(QLineF(centre, head).length() < 16,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
        // The shaft is about 447 pixels long (400 across, 200 down), so a centroid over 300 pixels
        // from the tail rules out a head at the first point.
        QVERIFY(QLineF(centre, tail).length() > 300);
    }

    void labelsSitOnTheCentroid_data() {
        QTest::addColumn<Polygon>("points");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QPointF>("expected");
        // The L is a 300 × 100 bar (centroid 350, 250) plus a 100 × 200 leg (centroid 250, 400).
        // Weighting by their areas, 30000 and 20000, gives (310, 310), which a mean of the
        // vertices would not.
        const Polygon ell{{200, 200}, {500, 200}, {500, 300}, {300, 300}, {300, 500}, {200, 500}};
        QTest::newRow("area centroid of an L") << ell << QPointF() << QPointF(310, 310);
        QTest::newRow("plus the label offset") << ell << QPointF(30, -20) << QPointF(340, 290);
        // Collinear points enclose no area, so the label goes to their mean, (100 + 200 + 600) / 3
        // = 300.
        QTest::newRow("collinear: vertex mean")
            << Polygon{{100, 300}, {200, 300}, {600, 300}} << QPointF() << QPointF(300, 300);
        QTest::newRow("two points: midpoint") << Polygon{{100, 300}, {500, 300}} << QPointF() << QPointF(300, 300);
    }
    void labelsSitOnTheCentroid() {
        QFETCH(Polygon, points);
        QFETCH(QPointF, offset);
        QFETCH(QPointF, expected);
        // A single H has symmetric ink, so its box centre should lie on the anchor point.
        Slot slot = slotOf(points, "H");
        // The offset is set only for the row that has one, so the other rows test a slot without
        // labelOffset.
        if (!offset.isNull())
            slot.labelOffset = Point{offset.x(), offset.y()};
        // With docWidth 1024 and scale 1, u is 1, so document and output pixels coincide.
        const QImage image = drawn(700, 600, [&](QPainter& p) { drawSlots(p, {slot}, quietSettings(), 1024, 1); });
        const QRect ink = inkBounds(image, greenInk);
        QVERIFY(!ink.isEmpty());
        const QPointF centre = QRectF(ink).center();
        const double size = 44;  // labelSize × u
        QVERIFY2(qAbs(centre.x() - expected.x()) < 2.5, qPrintable(QString::number(centre.x())));
        // Vertical placement gets a looser tolerance, 12 % of the size or about 5 pixels, since
        // where a glyph's ink sits within its line box depends on the font.
        QVERIFY2(qAbs(centre.y() - expected.y()) < size * 0.12, qPrintable(QString::number(centre.y())));
        QVERIFY(ink.height() > size * 0.5 && ink.height() < size);  // the label is drawn at L
    }

    void labelsFitTheirSlots_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("bay");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("1920 × 1080, 60-pixel bays") << 1920 << 1080 << 60.0 << 1u;
        QTest::newRow("1920 × 1080, 90-pixel bays") << 1920 << 1080 << 90.0 << 2u;
        QTest::newRow("2560 × 1440, 75-pixel bays") << 2560 << 1440 << 75.0 << 3u;
        QTest::newRow("3840 × 2160, 60-pixel bays") << 3840 << 2160 << 60.0 << 4u;
        QTest::newRow("3840 × 2160, 90-pixel bays") << 3840 << 2160 << 90.0 << 5u;
    }
    void labelsFitTheirSlots() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, bay);
        QFETCH(quint32, seed);
        const QList<Slot> slots = bayRows(width, height, bay, seed);
        // Guards against a layout too sparse to test; the smallest yard here, 1920 × 1080 with
        // 90-pixel bays, has three rows of ten.
        QVERIFY(slots.size() >= 20);
        MapSettings s;  // the defaults, with labels in colours of their own
        // Fitting must be on by default, since the first half of the test relies on the defaults.
        QVERIFY(s.labelFit);
        // Pure green labels with pure blue outlines, colours that neither the default slot fill
        // nor its outline can be mistaken for.
        s.labelColor = "#00ff00";
        s.labelStrokeColor = "#0000ff";

        // The slots grown by 3 pixels; the labels' ink stays there.
        QImage within = blank(width, height);
        {
            // Each slot is painted white with a 6-pixel round pen, half of which lies outside its
            // edge, so the mask is the slots grown by 3 pixels to allow for antialiasing.
            QPainter m(&within);
            m.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            m.setBrush(Qt::white);
            for (const Slot& slot : slots) {
                QPolygonF polygon;
                for (const Point& pt : slot.points)
                    polygon << QPointF(pt.x, pt.y);
                m.drawPolygon(polygon);
            }
        }
        const auto strayInk = [&](const MapSettings& settings) {
            // Draws the slots at full size, with docWidth equal to the surface width and scale 1.
            // It counts label-coloured pixels and, among them, those outside the mask.
            const QImage image = drawn(width, height, [&](QPainter& p) { drawSlots(p, slots, settings, width, 1); });
            int ink = 0, stray = 0;
            for (int y = 0; y < height; ++y) {
                // Reads scan lines directly as QRgb, which works because both images use 32-bit
                // ARGB formats.
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                const auto* mask = reinterpret_cast<const QRgb*>(within.constScanLine(y));
                for (int x = 0; x < width; ++x) {
                    if (greenInk(line[x]) || blueInk(line[x])) {
                        ++ink;
                        stray += qAlpha(mask[x]) == 0;
                    }
                }
            }
            return std::pair{ink, stray};
        };
        const auto [ink, stray] = strayInk(s);
        QVERIFY(ink > 0);
        QCOMPARE(stray, 0);

        // Each label's box lies in its own slot, so no two meet; none is under the floor.
        QList<QRectF> boxes;
        for (const Slot& slot : slots) {
            // fitLabel reports the chosen size and the label's ink box for the slot without
            // drawing anything.
            const LabelFit fit = fitLabel(slot, s, width);
            // The size must lie between kLabelFloor and the full size that labelPixelSize gives
            // for this width.
            QVERIFY2(fit.size >= kLabelFloor && fit.size <= labelPixelSize(s, width), qPrintable(slot.label));
            QPolygonF polygon;
            for (const Point& pt : slot.points)
                polygon << QPointF(pt.x, pt.y);
            // Checking the four corners of the ink box suffices because each slot here is a
            // rotated rectangle, which is convex.
            for (const QPointF& corner :
                 {fit.ink.topLeft(), fit.ink.topRight(), fit.ink.bottomLeft(), fit.ink.bottomRight()})
                QVERIFY2(polygon.containsPoint(corner, Qt::OddEvenFill), qPrintable(slot.label));
            boxes << fit.ink;
        }
        // Compares every pair of boxes. Slots may overlap by up to 8 % of a bay, so disjoint boxes
        // are a separate property from lying inside the slot.
        for (qsizetype i = 0; i < boxes.size(); ++i)
            for (qsizetype j = i + 1; j < boxes.size(); ++j)
                QVERIFY2(!boxes[i].intersects(boxes[j]), qPrintable(slots[i].label + " / " + slots[j].label));

        // Switched off, every label has the full size again, and at these bay widths it spills.
        s.labelFit = false;
        // With fitting off, fitLabel must return the full size for every slot.
        for (const Slot& slot : slots)
            QCOMPARE(fitLabel(slot, s, width).size, labelPixelSize(s, width));
        // At least one label pixel must then fall outside the mask, showing that the zero stray
        // count above came from the fitting.
        QVERIFY(strayInk(s).second > 0);
    }

    void labelOutlineShowsHalfOutside() {
        MapSettings plain = quietSettings();
        MapSettings outlined = plain;
        outlined.labelStrokeColor = "#0000ff";
        outlined.labelStrokeWidth = 20;  // 8.8 px at L = 44
        const Slot slot = slotOf({{100, 100}, {400, 100}, {400, 300}, {100, 300}}, "88");
        const QImage a = drawn(500, 400, [&](QPainter& p) { drawSlots(p, {slot}, plain, 1024, 1); });
        const QImage b = drawn(500, 400, [&](QPainter& p) { drawSlots(p, {slot}, outlined, 1024, 1); });
        // Without an outline nothing blue is drawn, so all the blue in the second image is
        // outline.
        QVERIFY(inkBounds(a, blueInk).isEmpty());
        const QRect fill = inkBounds(a, greenInk);
        const QRect all = inkBounds(b, [](QRgb c) { return greenInk(c) || blueInk(c); });
        QVERIFY(!inkBounds(b, blueInk).isEmpty());
        // Half of 8.8 px on each side.
        QVERIFY2(qAbs((all.width() - fill.width()) - 8.8) <= 2.5,
                 qPrintable(QString::number(all.width() - fill.width())));
        // The height grows by the same amount, since the outline surrounds the glyphs on every
        // side.
        QVERIFY(qAbs((all.height() - fill.height()) - 8.8) <= 2.5);
        // The fill is drawn over the outline, so the letters keep their own ink.
        const auto count = [](const QImage& image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += greenInk(image.pixel(x, y));
            return n;
        };
        // If the outline were drawn over the fill, much of the green would turn blue and the count
        // would fall far below 85 % of the plain one.
        QVERIFY(count(b) > count(a) * 0.85);
    }

    void copiedGlyphsMatchDrawnOutlines_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("outlines under a world scale") << "world";
        QTest::newRow("copies at device ratio 2") << "ratio";
    }
    void copiedGlyphsMatchDrawnOutlines() {
        // Labels are copied glyphs where the painter only translates and drawn as outlines
        // otherwise; both, at any device ratio, must give the pixels of a plain scale-2 drawing.
        QFETCH(QString, how);
        // Uses the defaults except for no fill, with a wide label outline so that both outline and
        // fill edges are compared.
        MapSettings s;
        s.fillOpacity = 0;
        s.labelStrokeWidth = 20;
        // The second slot is a triangle at fractional coordinates, and its label holds a space, so
        // placement is tested off the pixel grid.
        const QList<Slot> slots{slotOf({{20, 20}, {180, 20}, {180, 120}, {20, 120}}, "SOLT 17"),
                                slotOf({{33.3, 60.7}, {150, 60.7}, {150, 140}}, "8 8")};
        QImage reference = blank(400, 300);
        {
            QPainter p(&reference);
            // A quarter-pixel shift in device pixels puts the glyphs off the grid, which the
            // world-scale and device-ratio variants must reproduce.
            p.translate(0.25, 0);
            drawSlots(p, slots, s, 1024, 2);
        }
        QImage other = blank(400, 300);
        {
            if (how == "ratio")
                other.setDevicePixelRatio(2);
            QPainter p(&other);
            if (how == "world")
                p.scale(2, 2);
            // 0.125 logical pixels, doubled by the world scale or by the device ratio, equals the
            // reference's 0.25 device pixels.
            p.translate(0.125, 0);
            drawSlots(p, slots, s, 1024, 1);
        }
        // Picks out dark opaque label ink. Spanning over 150 pixels in both images shows that the
        // labels were drawn at double size in each.
        const auto blackInk = [](QRgb c) { return qAlpha(c) > 250 && qRed(c) < 30; };
        QVERIFY(inkBounds(reference, blackInk).width() > 150);
        QVERIFY(inkBounds(other, blackInk).width() > 150);
        double total = 0;
        int far = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const QRgb a = reference.pixel(x, y), b = other.pixel(x, y);
                // Takes the largest channel difference per pixel. The mean over all 120000 pixels
                // must stay under 1.5, and fewer than 40 pixels may differ by more than 96, which
                // allows antialiasing noise but not shifted glyphs.
                const int d = qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
                                   qMax(qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))));
                total += d;
                far += d > 96;
            }
        QVERIFY2(total / (400 * 300) < 1.5, qPrintable(QString::number(total / (400 * 300))));
        QVERIFY2(far < 40, qPrintable(QString::number(far)));
    }

    void slotsWithTooFewPointsAreSkipped() {
        const QImage image = drawn(200, 200, [&](QPainter& p) {
            // With default settings, slots with no points or only one point draw nothing at all,
            // not even their labels, so the surface stays fully transparent.
            drawSlots(p, {slotOf({}, "A"), slotOf({{50, 50}}, "B")}, MapSettings(), 1024, 1);
        });
        QVERIFY(inkBounds(image, [](QRgb c) { return qAlpha(c) > 0; }).isEmpty());
    }

    void slotFillAndOutlineColours() {
        MapSettings s;
        // A zero label size keeps any label off the centre pixel sampled below.
        s.labelSize = 0;
        const QImage image = drawn(200, 200, [&](QPainter& p) {
            // The square runs from 20 to 180, so its centre (100, 100) is inside the fill, whose
            // alpha of 0.55 × 255 = 140.25 rounds to 140.
            drawSlots(p, {slotOf({{20, 20}, {180, 20}, {180, 180}, {20, 180}})}, s, 1024, 1);
        });
        // #d11f2a at 0.55 inside, premultiplied.
        QVERIFY2(closeTo(image.pixel(100, 100),
                         QColor(qRound(0xd1 * 0.55), qRound(0x1f * 0.55), qRound(0x2a * 0.55), 140), 2),
                 describe(image.pixel(100, 100)));
        // Row 19 lies just outside the top edge at 20, inside the outer half of the outline. The
        // outline is white at 0.95 opacity, which is 242 in every channel when premultiplied.
        QVERIFY2(closeTo(image.pixel(100, 19), QColor(242, 242, 242, 242), 3), describe(image.pixel(100, 19)));
    }

    void bannerGradientEnds_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("middle");
        QTest::addColumn<QColor>("right");
        // A single colour darkens to about 0.55 of itself at both ends: 0.55 × (225, 29, 42) gives
        // (124, 16, 23). The centre keeps the colour itself.
        QTest::newRow("one colour: darker ends")
            << "#e11d2a"
            << "#e11d2a" << QColor(124, 16, 23) << QColor(0xe1, 0x1d, 0x2a) << QColor(124, 16, 23);
        QTest::newRow("empty end means the start")
            << "#e11d2a"
            << "" << QColor(124, 16, 23) << QColor(0xe1, 0x1d, 0x2a) << QColor(124, 16, 23);
        QTest::newRow("empty start is the default red")
            << ""
            << "" << QColor(124, 16, 23) << QColor(0xe1, 0x1d, 0x2a) << QColor(124, 16, 23);
        // Two distinct colours run from one to the other without darkening, so the middle is
        // halfway: (112, 14, 21), half of #e11d2a rounded down.
        QTest::newRow("red to black") << "#e11d2a"
                                      << "#000000" << QColor(0xe1, 0x1d, 0x2a) << QColor(112, 14, 21)
                                      << QColor(0, 0, 0);
    }
    void bannerGradientEnds() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QColor, left);
        QFETCH(QColor, middle);
        QFETCH(QColor, right);
        MapSettings s = emptyBanner();
        s.headerColor = start;
        s.headerColorEnd = end;
        // At width 1920 the banner is 100 pixels tall. Row 2 samples the gradient well above the
        // bottom line, and the middle pixel gets a looser tolerance for rounding along the
        // gradient.
        const QImage image = drawn(1920, 120, [&](QPainter& p) { drawBanner(p, s, 1920, 1, {}); });
        QVERIFY2(closeTo(image.pixel(0, 2), left), describe(image.pixel(0, 2)));
        QVERIFY2(closeTo(image.pixel(960, 2), middle, 4), describe(image.pixel(960, 2)));
        QVERIFY2(closeTo(image.pixel(1919, 2), right), describe(image.pixel(1919, 2)));
        // The bottom line: white at 12 % over the gradient, max(1, 2u) = 3.75 px.
        QVERIFY(qRed(image.pixel(960, 98)) > qRed(image.pixel(960, 90)));
    }

    void withoutHeaderTheStripIsUntouched() {
        ImageDocument doc;
        doc.width = 1920, doc.height = 300;
        doc.bitmap = blank(1920, 300, QColor(90, 90, 90));
        MapSettings s;
        s.showHeader = false;
        s.logoImage = "/companies/whatever.png";
        s.logoStrokeWidth = 8;
        QImage image = blank(1920, 300);
        QPainter p(&image);
        // Even with a logo path, a logo rim and a lookup that returns a white picture, turning the
        // header off must leave the output equal to the document's bitmap pixel for pixel. The
        // document has no slots, shapes or overlays, so the bitmap is the only thing that may be
        // drawn.
        drawMap(p, doc, doc.bitmap, s, 1, [](const QString&) { return blank(10, 10, Qt::white); });
        p.end();
        QCOMPARE(image, doc.bitmap);
    }

    void bannerFallbacksDrawTheSame_data() {
        QTest::addColumn<MapSettings>("a");
        QTest::addColumn<MapSettings>("b");
        MapSettings base;
        // All rows share a serif label font, so the font fallback row has a definite family to
        // compare against.
        base.fontFamily = "serif";
        MapSettings emptyRoute = base, spelledRoute = base;
        emptyRoute.routeLabel.clear();
        emptyRoute.route = "B";
        spelledRoute.routeLabel = "ROUTE B";
        QTest::newRow("empty route label: ROUTE and the letter") << emptyRoute << spelledRoute;
        MapSettings noFonts = base, sameFonts = base;
        noFonts.titleFontFamily.clear();
        noFonts.routeFontFamily.clear();
        sameFonts.titleFontFamily = "serif";
        sameFonts.routeFontFamily = "serif";
        QTest::newRow("empty title and route fonts: the label font") << noFonts << sameFonts;
        MapSettings noColours = base, defaultColours = base;
        noColours.titleColor.clear();
        noColours.headerColor.clear();
        defaultColours.titleColor = "#ffffff";
        defaultColours.headerColor = "#e11d2a";
        QTest::newRow("empty colours: the defaults") << noColours << defaultColours;
    }
    void bannerFallbacksDrawTheSame() {
        QFETCH(MapSettings, a);
        QFETCH(MapSettings, b);
        // At width 1024 the banner is 53 rows tall, so the 60-row images hold all of it.
        const QImage imageA = drawn(1024, 60, [&](QPainter& p) { drawBanner(p, a, 1024, 1, {}); });
        const QImage imageB = drawn(1024, 60, [&](QPainter& p) { drawBanner(p, b, 1024, 1, {}); });
        QCOMPARE(imageA, imageB);
        // A different route label must change the image, which shows that the comparison above
        // would notice a difference in the route text.
        MapSettings changed = b;
        changed.routeLabel = "ROUTE C";
        QVERIFY(drawn(1024, 60, [&](QPainter& p) { drawBanner(p, changed, 1024, 1, {}); }) != imageB);
    }

    void logoPillUnlessAPictureArrives() {
        MapSettings s = emptyBanner();
        s.logoText = "VUR";
        s.logoImage = "/companies/missing.png";
        // No picture: the pill, nearly white, at the left margin (P = 30, pill top 19).
        const QImage pill = drawn(1920, 120, [&](QPainter& p) { drawBanner(p, s, 1920, 1, {}); });
        QVERIFY2(qGreen(pill.pixel(36, 50)) > 220, describe(pill.pixel(36, 50)));
        // A picture replaces it: 74 × 74 at (30, 13).
        const QImage logo = drawn(1920, 120, [&](QPainter& p) { drawBanner(p, s, 1920, 1, blank(20, 20, Qt::green)); });
        QVERIFY2(closeTo(logo.pixel(40, 20), QColor(0, 255, 0)), describe(logo.pixel(40, 20)));
        // x = 110 lies past the picture's right edge at 104 (30 + 74), so the 20 × 20 green square
        // was scaled into its 74-pixel box rather than drawn larger.
        QVERIFY(!closeTo(logo.pixel(110, 50), QColor(0, 255, 0), 60));
        // No text and no picture: nothing but the gradient there.
        s.logoText.clear();
        const QImage none = drawn(1920, 120, [&](QPainter& p) { drawBanner(p, s, 1920, 1, {}); });
        // Without a pill, the pixel keeps the red gradient, whose green stays low.
        QVERIFY(qGreen(none.pixel(36, 50)) < 100);
    }

    void tintedOutlineRim_data() {
        QTest::addColumn<double>("scale");
        QTest::newRow("scale 1") << 1.0;
        QTest::newRow("scale 2") << 2.0;
    }
    void tintedOutlineRim() {
        QFETCH(double, scale);
        // The layer sits at (100, 100), and its picture is opaque only from 10 to 30, so the
        // silhouette spans 110 to 130 in document units.
        Layer layer = layerOf(framedSquare(), 100, 100, 40, 40);
        layer.strokeWidth = 4;
        layer.strokeColor = "#ff0000";
        const QImage image = drawn(400, 400, [&](QPainter& p) { drawLayers(p, {layer}, scale, {}); });
        // The rim width of 4 is in document units, so it spans o = 4 × scale output pixels outside
        // the silhouette.
        const double o = 4 * scale;
        const int edge = qRound(110 * scale);  // left edge of the opaque square
        const int mid = qRound(120 * scale);
        QVERIFY(closeTo(image.pixel(mid, mid), QColor(0, 0, 255)));
        QVERIFY2(closeTo(image.pixel(edge - 2, mid), QColor(255, 0, 0), 10), describe(image.pixel(edge - 2, mid)));
        // At scale 1 the rim covers x = 106 to 109, so 107 must be red, and 105, one pixel further
        // out plus the softened pixel, must be transparent. At scale 2 the rim covers 212 to 219,
        // so 213 is red and 210 is clear.
        QVERIFY(closeTo(image.pixel(edge - int(o) + 1, mid), QColor(255, 0, 0), 10));
        // Smooth scaling softens the silhouette's edge by a pixel.
        QCOMPARE(qAlpha(image.pixel(edge - int(o) - 1 - int(scale / 2), mid)), 0);
        // The diagonal copies reach the corner.
        QVERIFY(closeTo(image.pixel(edge - int(o) + 1, edge - int(o) + 1), QColor(255, 0, 0), 10));
        // Two pixels beyond the rim's corner, along the diagonal, nothing is drawn.
        QCOMPARE(qAlpha(image.pixel(edge - int(o) - 2, edge - int(o) - 2)), 0);
    }

    void layerOpacityAndOutlineRules_data() {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("alpha");
        // Opacity is clamped to 0..1, and a hidden layer draws nothing whatever its opacity; 0.5 ×
        // 255 rounds to 128.
        QTest::newRow("1.5 is opaque") << 1.5 << true << 255;
        QTest::newRow("-0.2 is invisible") << -0.2 << true << 0;
        QTest::newRow("half") << 0.5 << true << 128;
        QTest::newRow("hidden") << 1.0 << false << 0;
    }
    void layerOpacityAndOutlineRules() {
        QFETCH(double, opacity);
        QFETCH(bool, visible);
        QFETCH(int, alpha);
        Layer layer = layerOf(framedSquare(), 0, 0, 40, 40);
        layer.opacity = opacity;
        layer.visible = visible;
        layer.strokeWidth = 6;  // without a colour: no outline
        const QImage image = drawn(60, 60, [&](QPainter& p) { drawLayers(p, {layer}, 1, {}); });
        QVERIFY(qAbs(qAlpha(image.pixel(20, 20)) - alpha) <= 1);
        // Pixel 8 lies within reach of a 6-pixel rim around the square at 10, so it stays
        // transparent only because no outline is drawn without a colour.
        QCOMPARE(qAlpha(image.pixel(8, 20)), 0);
    }

    void layerPicturesComeFromTheLookup() {
        // Neither layer has a bitmap of its own, so their pictures can come only from the lookup.
        Layer fromLookup = layerOf({}, 0, 0, 20, 20);
        fromLookup.src = "/presets/a.png";
        Layer failed = layerOf({}, 30, 0, 20, 20);
        failed.src = "/presets/broken.png";
        QStringList asked;
        const QImage image = drawn(60, 30, [&](QPainter& p) {
            drawLayers(p, {fromLookup, failed}, 1, [&](const QString& ref) {
                asked << ref;
                return ref == "/presets/a.png" ? blank(4, 4, Qt::green) : QImage();
            });
        });
        // The lookup is asked once for each layer, in drawing order, including the layer whose
        // answer is a null image.
        QCOMPARE(asked, (QStringList{"/presets/a.png", "/presets/broken.png"}));
        // The 4 × 4 green picture is stretched over the 20 × 20 box, while the failed layer's box
        // stays transparent.
        QVERIFY(closeTo(image.pixel(10, 10), QColor(0, 255, 0)));
        QCOMPARE(qAlpha(image.pixel(40, 10)), 0);
    }

    void zoomedInOutlineOnlyBuildsWhatIsSeen() {
        // At scale 8 this layer is 16000 px wide; the rim must still appear where it is seen.
        Layer layer = layerOf(blank(50, 50, Qt::blue), 0, 0, 2000, 2000);
        layer.strokeWidth = 2;
        layer.strokeColor = "#ff0000";
        const QImage image = drawn(200, 200, [&](QPainter& p) {
            // Puts the layer's corner at output (100, 100); the 2-unit rim at scale 8 then spans x
            // = 84 to 99 to its left.
            p.translate(100, 100);
            drawLayers(p, {layer}, 8, {});
        });
        // x = 90 is inside the rim, 150 is inside the layer, and 80 is beyond the rim.
        QVERIFY2(closeTo(image.pixel(90, 150), QColor(255, 0, 0), 10), describe(image.pixel(90, 150)));
        QVERIFY(closeTo(image.pixel(150, 150), QColor(0, 0, 255), 10));
        QCOMPARE(qAlpha(image.pixel(80, 150)), 0);
    }

    void titleShadowOnlyUnderTheTitle() {
        MapSettings s = emptyBanner();
        // Narrow letters keep the title short, so its shadow spans far less than the 1024-pixel
        // width.
        s.activityName = "IIIIIIII";
        s.headerColor = "#ffffff";
        s.headerColorEnd = "#fffffe";  // two colours: a plain white gradient
        // With white text on white, neither the title nor the gradient adds dark pixels.
        s.titleColor = "#ffffff";
        const QImage image = drawn(1024, 60, [&](QPainter& p) { drawBanner(p, s, 1024, 1, {}); });
        // White text on white: only the shadow darkens anything, and only near the title.
        const QRect dark = inkBounds(image, [](QRgb c) { return qAlpha(c) == 255 && qRed(c) < 245; });
        QVERIFY(!dark.isEmpty());
        // The dark area is centred within 20 pixels of 512, so the title must sit centred on the
        // banner.
        QVERIFY(qAbs(dark.center().x() - 512) < 20);
        QVERIFY2(
            dark.width() < 400,
            qPrintable(QStringLiteral("%1 %2 %3 %4").arg(dark.x()).arg(dark.y()).arg(dark.width()).arg(dark.height())));
    }

    void drawingStateIsRestored() {
        QImage image = blank(300, 300);
        // Gives the painter unusual pen, brush, opacity, transform, composition mode, render hints
        // and font. After each drawing call, the test checks that all of them are still as set, so
        // callers can rely on their painter state surviving.
        QPainter p(&image);
        p.setPen(QPen(Qt::magenta, 3, Qt::DashLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::cyan);
        p.setOpacity(0.7);
        p.translate(5, 7);
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QPainter::RenderHints hints = p.renderHints();
        const QFont font("Serif", 9);
        p.setFont(font);
        const auto check = [&](const char* what) {
            QVERIFY2(p.pen() == QPen(Qt::magenta, 3, Qt::DashLine, Qt::SquareCap, Qt::MiterJoin), what);
            QVERIFY2(p.brush() == QBrush(Qt::cyan), what);
            QVERIFY2(qFuzzyCompare(p.opacity(), 0.7), what);
            QVERIFY2(p.transform() == QTransform::fromTranslate(5, 7), what);
            QVERIFY2(p.compositionMode() == QPainter::CompositionMode_Multiply, what);
            QVERIFY2(p.renderHints() == hints, what);
            QVERIFY2(p.font() == font, what);
        };
        Layer layer = layerOf(framedSquare(), 0, 0, 40, 40);
        layer.strokeWidth = 2, layer.strokeColor = "#fff", layer.opacity = 0.3;
        drawLayers(p, {layer}, 1, {});
        check("drawLayers");
        drawSlots(p, {slotOf({{0, 0}, {50, 0}, {50, 50}}, "S 1")}, MapSettings(), 1024, 1);
        check("drawSlots");
        Shape shape;
        shape.kind = "arrow";
        shape.width = 40, shape.height = 40, shape.strokeColor = "#fff", shape.strokeWidth = 3;
        drawShapes(p, {shape}, 1024, 1);
        check("drawShapes");
        drawBanner(p, MapSettings(), 300, 1, framedSquare());
        check("drawBanner");
        drawTintedOutline(p, framedSquare(), 0, 0, 40, 40, Qt::red, 3);
        check("drawTintedOutline");
    }

    void roundedRectangles() {
        // A radius of 500 on a 100 × 40 box leaves the bounding rectangle unchanged.
        const QRectF bounds = roundedRectPath(10, 20, 100, 40, 500).boundingRect();
        QCOMPARE(bounds, QRectF(10, 20, 100, 40));
        // The radius is limited to half the shorter side: a stadium, round at both ends.
        const QPainterPath stadium = roundedRectPath(0, 0, 100, 40, 500);
        // The corner point (2, 2) falls outside the 20-pixel rounding, while (50, 2) lies under
        // the straight top edge.
        QVERIFY(!stadium.contains(QPointF(2, 2)));
        QVERIFY(stadium.contains(QPointF(50, 2)));
        QVERIFY(roundedRectPath(0, 0, 10, 10, -5).contains(QPointF(0.5, 0.5)));  // no negative radius
    }

    void badInputDrawsWithoutHarm() {
        // Nearly every field here is out of range or unreadable: large labels, malformed colours,
        // an emoji title, a missing logo, and slots with no, one or two points. There is also a
        // 2000-character label, a NaN coordinate, an ellipse with negative extent, stroke and an
        // oversized opacity, an unknown shape kind, and an overlay whose picture cannot be found.
        ImageDocument doc;
        doc.width = 8000, doc.height = 4500;
        MapSettings s;
        s.labelSize = 96;
        s.fillColor = "red";
        s.headerColor = "#zz";
        s.titleColor = "#";
        s.activityName = "🚚🚚🚚";
        s.logoImage = "/companies/none.png";
        doc.slots = {slotOf({}, ""), slotOf({{10, 10}}, "X"), slotOf({{10, 10}, {500, 500}}, ""),
                     slotOf({{0, 0}, {4000, 0}, {4000, 2000}}, QString(2000, QLatin1Char('8'))),
                     slotOf({{std::nan(""), 0}, {100, 100}, {0, 100}}, "nan")};
        Shape negative;
        negative.kind = "ellipse";
        negative.x = 500, negative.y = 500, negative.width = -300, negative.height = -200;
        negative.strokeColor = "#12", negative.strokeWidth = -4, negative.fillColor = "#", negative.fillOpacity = 2;
        Shape unknown = negative;
        unknown.kind = "star";
        doc.shapes = {negative, unknown};
        Layer noPicture = layerOf({}, 0, 0, 100, 100);
        noPicture.src = "blob:gone";
        noPicture.opacity = 1.5;
        noPicture.strokeWidth = 4;
        noPicture.strokeColor = "#fff";
        doc.overlays = {noPicture};
        QImage image = blank(800, 450);
        QPainter p(&image);
        // Drawn at scale 0.1, so the 8000-unit document fits the 800 × 450 surface; the lookup
        // returns a null image for every reference.
        drawMap(p, doc, doc.bitmap, s, 0.1, [](const QString&) { return QImage(); });
        p.end();
        // The ellipse normalises to 200..500 × 300..500 image pixels and is filled in #0000 12 → black.
        QVERIFY(qAlpha(image.pixel(35, 40)) > 200);

        // Full size: 750-pixel labels, the 2000-character one running far off the surface.
        QImage full = blank(800, 450);
        QPainter fp(&full);
        // Shows the document region 2000..2800 × 400..850, which lies inside the large triangular
        // slot. With u = 8000 / 1024 = 7.8125, a label size of 96 reaches the full size.
        fp.translate(-2000, -400);
        drawSlots(fp, doc.slots, s, doc.width, 1);
        fp.end();
        // The test passes as long as this full-size drawing finishes and leaves some ink on the
        // surface.
        QVERIFY(!inkBounds(full, [](QRgb c) { return qAlpha(c) > 0; }).isEmpty());
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestMapRenderer)
#include "test_map_renderer.moc"
