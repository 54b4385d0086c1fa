// The pure rules of the renderer and of export: colours, font lists, asset references,
// geometry and file names.
#include "render/asset_images.h"
#include "render/colors.h"
#include "render/font_list.h"
#include "render/map_export.h"
#include "render/map_measures.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTest>

using namespace tarmelo;

// Data-driven QtTest cases that pin the outputs of the renderer's and exporter's pure helpers.
// Each slot ending in _data builds a table, and Qt runs the slot of the same name once per row.
class TestRenderRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hexColors_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("six digits") << "#d11f2a" << QColor(0xd1, 0x1f, 0x2a);
        QTest::newRow("upper case") << "#E11D2A" << QColor(0xe1, 0x1d, 0x2a);
        QTest::newRow("three digits double") << "#abc" << QColor(0xaa, 0xbb, 0xcc);
        QTest::newRow("no hash") << "ffffff" << QColor(255, 255, 255);
        // Colour names are not read as colours. Rejected text gives black.
        QTest::newRow("name is not hex") << "red" << QColor(0, 0, 0);
        QTest::newRow("hash only") << "#" << QColor(0, 0, 0);
        QTest::newRow("empty") << "" << QColor(0, 0, 0);
        // The digits are read as one number, so two digits land in the blue byte only.
        QTest::newRow("two digits read as a number") << "#12" << QColor(0, 0, 0x12);
        QTest::newRow("junk first") << "#zzzzzz" << QColor(0, 0, 0);
        // Reading stops at the first non-hex character, so only "12" counts.
        QTest::newRow("leading digits only") << "#12zz56" << QColor(0, 0, 0x12);
        // The eight digits form 0xabcdef12, and only its low 24 bits give red, green and blue.
        QTest::newRow("eight digits keep the low bits") << "#abcdef12" << QColor(0xcd, 0xef, 0x12);
        // Sixty digits must still come out white, not wrapped to some other value.
        QTest::newRow("sixty digits do not overflow") << ("#" + QString(60, QLatin1Char('f'))) << QColor(255, 255, 255);
    }
    void hexColors() {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        QCOMPARE(parseHexColor(text), expected);
        // Every parsed colour is opaque, including the black returned for rejected text.
        QCOMPARE(parseHexColor(text).alpha(), 255);
    }

    void alphaAndDarkening() {
        // Alpha is the factor times 255, rounded: 0.55 gives 140.25, so 140.
        QCOMPARE(rgbaColor("#ff0000", 0.55).alpha(), qRound(0.55 * 255));
        // Out-of-range factors clamp to the 0–255 range, and NaN gives 0.
        QCOMPARE(rgbaColor("#ff0000", 1.5).alpha(), 255);
        QCOMPARE(rgbaColor("#ff0000", -0.2).alpha(), 0);
        QCOMPARE(rgbaColor("#ff0000", std::nan("")).alpha(), 0);
        // 0xe1 × 0.55 = 123.75, 0x1d × 0.55 = 15.95, 0x2a × 0.55 = 23.1
        QCOMPARE(darkenColor("#e11d2a", 0.55), QColor(124, 16, 23));
        // 0x80 × 3 = 384, which is clamped to 255.
        QCOMPARE(darkenColor("#808080", 3), QColor(255, 255, 255));
        QCOMPARE(darkenColor("#808080", -1), QColor(0, 0, 0));
        // An unreadable base colour darkens from black.
        QCOMPARE(darkenColor("nonsense", 0.85), QColor(0, 0, 0));
    }

    void fontLists_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("families");
        // Lists split on commas, and single or double quotes around a family are stripped.
        QTest::newRow("catalogue form") << "Oswald, sans-serif" << QStringList{"Oswald", "sans-serif"};
        QTest::newRow("quoted") << "\"Trebuchet MS\", sans-serif" << QStringList{"Trebuchet MS", "sans-serif"};
        QTest::newRow("three with CJK") << "\"Microsoft YaHei\", 'Lantinghei SC', sans-serif"
                                        << QStringList{"Microsoft YaHei", "Lantinghei SC", "sans-serif"};
        // Blank and space-only entries are dropped, not kept as empty names.
        QTest::newRow("empty entries dropped") << " , Inter,," << QStringList{"Inter"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void fontLists() {
        QFETCH(QString, list);
        QFETCH(QStringList, families);
        QCOMPARE(parseFontFamilies(list), families);
    }

    // The first family is kept even though it is not installed. The generic "sans-serif" must be
    // swapped for a family the font database lists.
    void genericFamilyBecomesAnInstalledOne() {
        const QFont font = fontFromFamilyList("\"No Such Face\", sans-serif", 700);
        QCOMPARE(font.families().first(), QStringLiteral("No Such Face"));
        // value(1) gives an empty string when the list has one entry, so the next check also
        // catches a missing fallback.
        const QString fallback = font.families().value(1);
        QVERIFY(!fallback.isEmpty());
        QVERIFY2(fallback != QLatin1String("sans-serif"), qPrintable(fallback));
        QVERIFY2(QFontDatabase::families().contains(fallback), qPrintable(fallback));
        // The numeric weight 700 maps to QFont::Bold.
        QCOMPARE(font.weight(), QFont::Bold);
    }

    void assetUrls_data() {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("url");
        // References with blob:, data: or https: pass through untouched, double slashes included.
        QTest::newRow("blob kept") << "blob:1234"
                                   << "blob:1234";
        QTest::newRow("data kept") << "data:image/png;base64,AA=="
                                   << "data:image/png;base64,AA==";
        QTest::newRow("https kept") << "https://x//y"
                                    << "https://x//y";
        // Other references are site paths: a leading slash is added.
        QTest::newRow("relative path") << "companies/scania.png"
                                       << "/companies/scania.png";
        QTest::newRow("absolute path") << "/presets/Garage_ico.png"
                                       << "/presets/Garage_ico.png";
        QTest::newRow("runs collapse") << "//presets///a.png"
                                       << "/presets/a.png";
        // "asset:" is not a kept scheme, so it is treated as a path. Its "://" survives, while the
        // later "//" collapses.
        QTest::newRow("scheme separator restored") << "asset://logo//a.png"
                                                   << "/asset://logo/a.png";
    }
    void assetUrls() {
        QFETCH(QString, ref);
        QFETCH(QString, url);
        QCOMPARE(assetUrl(ref), url);
    }

    void bannerHeights_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("height");
        // Every row equals width / 19.2 rounded: 1024 gives 53.33, so 53, and 125 gives 6.51, so
        // 7.
        QTest::newRow("1920") << 1920.0 << 100;
        QTest::newRow("1024") << 1024.0 << 53;
        QTest::newRow("3840") << 3840.0 << 200;
        QTest::newRow("2560") << 2560.0 << 133;
        QTest::newRow("half rounds up") << 125.0 << 7;  // 6.5
        QTest::newRow("zero") << 0.0 << 0;
    }
    void bannerHeights() {
        QFETCH(double, width);
        QFETCH(int, height);
        QCOMPARE(bannerHeight(width), height);
    }

    void centroids_data() {
        QTest::addColumn<Polygon>("points");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // Degenerate input has no area. Empty gives the origin, and one point gives itself.
        QTest::newRow("empty") << Polygon{} << 0.0 << 0.0;
        QTest::newRow("one point") << Polygon{{5, 7}} << 5.0 << 7.0;
        QTest::newRow("two points: midpoint") << Polygon{{0, 0}, {10, 4}} << 5.0 << 2.0;
        // Zero area falls back to the vertex mean: (0 + 1 + 8) / 3 = 3.
        QTest::newRow("collinear: vertex mean") << Polygon{{0, 0}, {1, 0}, {8, 0}} << 3.0 << 0.0;
        // The area centroid of an L is not the mean of its six vertices (133.3).
        QTest::newRow("L shape") << Polygon{{0, 0}, {300, 0}, {300, 100}, {100, 100}, {100, 300}, {0, 300}} << 110.0
                                 << 110.0;
        // The same L listed in the opposite winding must give the same centroid.
        QTest::newRow("clockwise or not")
            << Polygon{{0, 300}, {100, 300}, {100, 100}, {300, 100}, {300, 0}, {0, 0}} << 110.0 << 110.0;
    }
    void centroids() {
        QFETCH(Polygon, points);
        QFETCH(double, x);
        QFETCH(double, y);
        const Point c = polygonCentroid(points);
        // A 1e-9 tolerance absorbs floating-point rounding in the area sums.
        QVERIFY(qAbs(c.x - x) < 1e-9);
        QVERIFY(qAbs(c.y - y) < 1e-9);
    }

    void labelAndShapeGeometry() {
        Slot slot;
        slot.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        QCOMPARE(labelPosition(slot), (Point{5, 5}));
        slot.labelOffset = Point{3, -2};
        // The label sits at the centroid plus labelOffset: (5,5) + (3,−2) = (8,3).
        QCOMPARE(labelPosition(slot), (Point{8, 3}));
        MapSettings s;
        // Default MapSettings at width 2048 give an 88-pixel label.
        QCOMPARE(labelPixelSize(s, 2048), 88.0);

        Shape shape;
        shape.x = 10, shape.y = 20, shape.width = 30, shape.height = 40;
        shape.diag = "trbl";
        // "trbl" runs from top-right (x+w, y) = (40,20) to bottom-left (x, y+h) = (10,60).
        QCOMPARE(shapeEndpoints(shape).first, (Point{40, 20}));
        QCOMPARE(shapeEndpoints(shape).second, (Point{10, 60}));
        shape.diag = "anything else";
        // Any other diag value ends at bottom-right (40,60).
        QCOMPARE(shapeEndpoints(shape).second, (Point{40, 60}));
    }

    void exportNames_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("exported");
        QTest::newRow("extension") << "yard.jpg"
                                   << "yard_车位图.png";
        // Only the text after the last dot is replaced by the "_车位图.png" suffix.
        QTest::newRow("inner dot") << "a.b.png"
                                   << "a.b_车位图.png";
        QTest::newRow("no dot") << "noext"
                                << "noext_车位图.png";
        // A dot at position zero is not an extension, so the whole name is kept.
        QTest::newRow("only a leading dot") << ".png"
                                            << ".png_车位图.png";
        QTest::newRow("Chinese") << "停车场.webp"
                                 << "停车场_车位图.png";
        QTest::newRow("empty") << ""
                               << "_车位图.png";
    }
    void exportNames() {
        QFETCH(QString, fileName);
        QFETCH(QString, exported);
        QCOMPARE(exportFileName(fileName), exported);
    }

    void archiveNames_data() {
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("archive");
        QTest::newRow("default") << "ORVA LOGISTICS CONVOY #39"
                                 << "ORVA_LOGISTICS_CONVOY_#39_车位图.zip";
        // An empty activity falls back to "车位图" before the suffix is added.
        QTest::newRow("empty") << ""
                               << "车位图_车位图.zip";
        // Each run of other characters becomes one underscore, while "-" and "#" are kept, as
        // "#39" above shows.
        QTest::newRow("runs become one") << "a  -- b!!c"
                                         << "a_--_b_c_车位图.zip";
        QTest::newRow("CJK kept") << "周末车队 第3站"
                                  << "周末车队_第3站_车位图.zip";
        // U+3007 lies outside the kept CJK range, so it becomes an underscore.
        QTest::newRow("outside the CJK range") << "a〇b"
                                               << "a_b_车位图.zip";  // U+3007
        QTest::newRow("emoji only") << "🚚🚚🚚"
                                    << "__车位图.zip";
        // The stem is cut to 40 characters before the suffix is appended.
        QTest::newRow("fifty letters") << QString(50, QLatin1Char('x'))
                                       << QString(40, QLatin1Char('x')) + "_车位图.zip";
        QTest::newRow("forty counts characters")
            << QString(45, QChar(0x8F66)) << QString(40, QChar(0x8F66)) + "_车位图.zip";
        QTest::newRow("path characters") << "../../etc"
                                         << "_etc_车位图.zip";
    }
    void archiveNames() {
        QFETCH(QString, activity);
        QFETCH(QString, archive);
        QCOMPARE(batchArchiveName(activity), archive);
    }
};

// QTEST_MAIN creates the application object that QFont and QFontDatabase need, then runs every
// private slot in order.
QTEST_MAIN(TestRenderRules)
#include "test_render_rules.moc"
