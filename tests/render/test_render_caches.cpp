// What the renderer keeps between calls (glyph images, slot images, the title's shadow) must never
// show: a change of look or geometry draws anew, drawings from several threads stay exact, and the
// copies match what drawing from scratch gives.
#include "render/glyph_sprite_cache.h"
#include "render/map_renderer.h"
#include "render/picture_pyramid.h"
#include "render/pixel_math.h"
#include "render/repaint_cache.h"
#include "render/sprite_cache.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace tarmelo;

namespace {

QImage drawn(QSize size, double ratio, QPointF shift, const std::function<void(QPainter&)>& draw) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(shift);
    draw(p);
    return image;
}

// The largest channel difference and the number of pixels differing by more than 8.
std::pair<int, int> difference(const QImage& a, const QImage& b) {
    int largest = 0, far = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = qMax(qMax(qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q))),
                               qMax(qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))));
            largest = qMax(largest, d);
            far += d > 8;
        }
    return {largest, far};
}

Slot slotOf(Polygon points, const QString& label) {
    Slot s;
    s.id = newId();
    s.label = label;
    s.points = std::move(points);
    return s;
}

// Seeded grain over a checker of 16-pixel squares, larger than the views drawn over it.
QImage texturedGround(std::mt19937& rng) {
    QImage ground({760, 420}, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ground.height(); ++y)
        for (int x = 0; x < ground.width(); ++x)
            ground.setPixel(x, y, qRgb(40 + int(rng() % 60), 70 + (x / 16 + y / 16) % 2 * 40, 90 + int(rng() % 30)));
    return ground;
}

QList<Slot> yard() {
    QList<Slot> slots;
    for (int i = 0; i < 12; ++i) {
        const double x = 30 + (i % 4) * 140.3, y = 40 + (i / 4) * 95.7;
        slots.append(slotOf({{x, y}, {x + 120, y + 6}, {x + 116, y + 76}, {x - 4, y + 70}}, slotLabel("SOLT", i + 1)));
    }
    return slots;
}

QColor pixelAt(const QImage& image, QPoint at) { return QColor::fromRgba(image.pixel(at)); }

int inkCount(const QImage& image, const std::function<bool(QRgb)>& ink) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += ink(image.pixel(x, y));
    return n;
}

bool reddish(QRgb c) { return qAlpha(c) > 200 && qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool bluish(QRgb c) { return qAlpha(c) > 200 && qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

// One change to a single field of a shape or a layer, named like the field.
using ShapeEdit = std::function<void(Shape&)>;
using LayerEdit = std::function<void(Layer&)>;

const QHash<QString, ShapeEdit>& shapeEdits() {
    static const QHash<QString, ShapeEdit> edits{
        {"id", [](Shape& s) { s.id = newId(); }},
        {"kind", [](Shape& s) { s.kind = "ellipse"; }},
        {"x", [](Shape& s) { s.x += 17.5; }},
        {"y", [](Shape& s) { s.y -= 9.25; }},
        {"width", [](Shape& s) { s.width = -s.width; }},
        {"height", [](Shape& s) { s.height *= 1.6; }},
        {"diag", [](Shape& s) { s.diag = "trbl"; }},
        {"strokeColor", [](Shape& s) { s.strokeColor = "#22cc55"; }},
        {"strokeWidth", [](Shape& s) { s.strokeWidth *= 2.5; }},
        {"fillColor", [](Shape& s) { s.fillColor = "#ff00ff"; }},
        {"fillOpacity", [](Shape& s) { s.fillOpacity = 0.9; }},
    };
    return edits;
}

QImage disc(QColor color) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(4, 4, 56, 56));
    return image;
}

const QHash<QString, LayerEdit>& layerEdits() {
    static const QHash<QString, LayerEdit> edits{
        {"id", [](Layer& l) { l.id = newId(); }},
        {"name", [](Layer& l) { l.name = "renamed"; }},
        // The layer holds no pixels, so the source picks the picture.
        {"src", [](Layer& l) { l.src = "/second.png"; }},
        {"x", [](Layer& l) { l.x += 21.5; }},
        {"y", [](Layer& l) { l.y -= 7.75; }},
        {"width", [](Layer& l) { l.width *= 0.6; }},
        {"height", [](Layer& l) { l.height *= 1.3; }},
        {"opacity", [](Layer& l) { l.opacity = 0.4; }},
        {"visible", [](Layer& l) { l.visible = false; }},
        {"bitmap", [](Layer& l) { l.bitmap = disc(QColor(230, 40, 40)); }},
        {"strokeWidth", [](Layer& l) { l.strokeWidth = 9; }},
        {"strokeColor", [](Layer& l) { l.strokeColor = "#00ff00"; }},
    };
    return edits;
}

// Fields that change what is stored but not what is drawn.
const QStringList kUndrawnFields{"id", "name"};

}  // namespace

class TestRenderCaches : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Doubles from anywhere become pixel ints without undefined conversions: clamped to the limit,
    // NaN to 0, and rectangles stay rectangles whose sides fit in int.
    void pixelIntsStayWithinTheLimit_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("floor");
        QTest::addColumn<int>("ceil");
        QTest::newRow("small") << 2.5 << 2 << 3;
        QTest::newRow("negative") << -2.5 << -3 << -2;
        QTest::newRow("1e10") << 1e10 << kPixelLimit << kPixelLimit;
        QTest::newRow("-1e10") << -1e10 << -kPixelLimit << -kPixelLimit;
        QTest::newRow("1e300") << 1e300 << kPixelLimit << kPixelLimit;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << kPixelLimit << kPixelLimit;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0 << 0;
    }
    void pixelIntsStayWithinTheLimit() {
        QFETCH(double, value);
        QFETCH(int, floor);
        QFETCH(int, ceil);
        QCOMPARE(floorToInt(value), floor);
        QCOMPARE(ceilToInt(value), ceil);
        const QRect r = alignedRect(QRectF(value, -value, 1e10, 1e10));
        QVERIFY(qint64(r.left()) + r.width() <= qint64(kPixelLimit) + 1);
        QVERIFY(r.width() >= 0 && r.height() >= 0);
        QCOMPARE(alignedRect(QRectF(0.5, 1.25, 3, 2)), QRectF(0.5, 1.25, 3, 2).toAlignedRect());
    }

    // A document with geometry out of all reach (as a crafted file had it) is drawn, with and
    // without the editor's caches and at a close zoom, without overflowing anything; what
    // cannot be seen draws nothing that can.
    void farOffGeometryDrawsWithoutOverflow_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<double>("value");
        for (const char* what : {"layer x", "layer height", "layer stroke", "shape x", "shape stroke", "slot point"})
            for (double value : {1e10, -1e10, 1e300})
                QTest::addRow("%s %g", what, value) << QString::fromLatin1(what) << value;
    }
    void farOffGeometryDrawsWithoutOverflow() {
        QFETCH(QString, what);
        QFETCH(double, value);
        ImageDocument doc;
        doc.width = 200;
        doc.height = 120;
        QImage picture(doc.width, doc.height, QImage::Format_RGB32);
        picture.fill(QColor(60, 90, 120));
        Layer layer;
        layer.id = newId();
        layer.bitmap = picture;
        layer.x = 10;
        layer.y = 10;
        layer.width = 30;
        layer.height = 20;
        layer.strokeWidth = 2;
        layer.strokeColor = QStringLiteral("#ffffff");
        Shape shape;
        shape.id = newId();
        shape.kind = QStringLiteral("rect");
        shape.x = 50;
        shape.y = 50;
        shape.width = 40;
        shape.height = 30;
        shape.strokeWidth = 2;
        shape.strokeColor = QStringLiteral("#ffffff");
        Slot slot = slotOf({{100, 20}, {150, 20}, {150, 60}}, QStringLiteral("SOLT 1"));
        if (what == "layer x")
            layer.x = value;
        else if (what == "layer height")
            layer.height = value;
        else if (what == "layer stroke")
            layer.strokeWidth = value;
        else if (what == "shape x")
            shape.x = value;
        else if (what == "shape stroke")
            shape.strokeWidth = value;
        else
            slot.points[1].x = value;
        doc.overlays << layer;
        doc.shapes << shape;
        doc.slots << slot;
        for (double scale : {1.0, 6.0}) {
            RepaintCache cache;
            for (RepaintCache* c : {static_cast<RepaintCache*>(nullptr), &cache, &cache}) {
                const QImage image = drawn({300, 200}, 1, {3.5, 2.25},
                                           [&](QPainter& p) { drawMap(p, doc, picture, doc.settings, scale, {}, c); });
                QVERIFY(!image.isNull());
            }
        }
    }

    void labelGlyphsFollowEveryChangeOfLook() {
        // The same label drawn again in another colour, size or outline: no image of the first
        // drawing may be reused.
        const QList<Slot> slots{slotOf({{20, 20}, {380, 20}, {380, 180}, {20, 180}}, "SOLT 8")};
        MapSettings s;
        s.fillOpacity = 0;
        s.labelColor = "#ff0000";
        s.labelStrokeWidth = 10;
        s.labelStrokeColor = "#0000ff";
        const auto draw = [&](const MapSettings& settings) {
            return drawn({400, 200}, 1, {0.5, 0}, [&](QPainter& p) { drawSlots(p, slots, settings, 1024, 1); });
        };
        const QImage red = draw(s);
        QVERIFY(inkCount(red, reddish) > 200);
        QVERIFY(inkCount(red, bluish) > 100);

        MapSettings recoloured = s;
        recoloured.labelColor = "#0000ff";
        recoloured.labelStrokeColor = "#ff0000";
        const QImage swapped = draw(recoloured);
        // Fill and outline traded colours, so each colour now covers what the other did.
        QVERIFY(qAbs(inkCount(swapped, bluish) - inkCount(red, reddish)) < inkCount(red, reddish) / 10);
        QVERIFY(qAbs(inkCount(swapped, reddish) - inkCount(red, bluish)) < inkCount(red, bluish) / 10 + 10);

        MapSettings larger = s;
        larger.labelSize = 66;
        QVERIFY(inkCount(draw(larger), reddish) > inkCount(red, reddish) * 1.8);

        MapSettings thin = s;
        thin.labelStrokeWidth = 0;
        QCOMPARE(inkCount(draw(thin), bluish), 0);
        QCOMPARE(draw(s), red);  // and back again
    }

    void labelsDrawnFromSeveralThreadsAtOnceStayExact() {
        // The editor repaints on the UI thread while an export renders on a worker; both use the
        // same glyph images, made by whichever thread needs them first.
        GlyphSpriteCache::instance().clear();
        QList<Slot> slots;
        for (int i = 0; i < 60; ++i) {
            const double x = 10 + (i % 10) * 61.37, y = 10 + (i / 10) * 47.11;
            slots.append(slotOf({{x, y}, {x + 55, y}, {x + 55, y + 40}, {x, y + 40}}, slotLabel("S", 300 + i * 7)));
        }
        const auto draw = [&](double size, double ratio) {
            MapSettings s;
            s.labelSize = size;
            return drawn({640, 300}, ratio, {0.3, 0.6}, [&](QPainter& p) { drawSlots(p, slots, s, 1024, 1); });
        };
        const std::vector<std::pair<double, double>> looks{{20, 1}, {23, 1}, {20, 2}, {31, 1.5}};
        std::vector<QImage> expected;
        for (const auto& [size, ratio] : looks)
            expected.push_back(draw(size, ratio));

        std::vector<QImage> got(looks.size() * 3);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int round = 0; round < 2; ++round) {
            GlyphSpriteCache::instance().clear();  // every thread makes its own share of the images
            threads.clear();
            for (size_t t = 0; t < got.size(); ++t)
                threads.emplace_back(QThread::create(
                    [&, t] { got[t] = draw(looks[t % looks.size()].first, looks[t % looks.size()].second); }));
            for (auto& t : threads)
                t->start();
            for (auto& t : threads)
                QVERIFY(t->wait(60000));
            for (size_t t = 0; t < got.size(); ++t)
                QCOMPARE(got[t], expected[t % looks.size()]);
        }
    }

    void slotsDrawnOnAnyThreadMatch() {
        // Many small fills are handed to a thread of the global pool; drawing that already runs
        // there (an export started with QtConcurrent), or finds the pool full, draws in place.
        QList<Slot> slots = yard();
        for (Slot& slot : slots)
            slot.points.append({slot.points[0].x + 3, slot.points[0].y + 50});  // round joins everywhere
        MapSettings s;
        s.strokeWidth = 6;
        const auto draw = [&] {
            return drawn({620, 330}, 1.5, {0.3, 0.6}, [&](QPainter& p) {
                drawSlots(p, slots, s, 1024, 1.2);
                drawShapes(p, {}, 1024, 1.2);
            });
        };
        const QImage here = draw();
        QImage pooled, whileFull;
        QThreadPool* pool = QThreadPool::globalInstance();
        QSemaphore started, finish;
        pool->start([&] { pooled = draw(); });
        QVERIFY(pool->waitForDone(60000));
        QCOMPARE(pooled, here);

        const int threads = pool->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            pool->start([&] {
                started.release();
                finish.tryAcquire(1, 200);  // Qt's own fills may queue behind these
            });
        started.acquire(threads);
        whileFull = draw();
        QVERIFY(pool->waitForDone(60000));
        QCOMPARE(whileFull, here);
        QVERIFY(pixelAt(here, {100, 80}).alpha() > 0);
    }

    void slotsOfALargeImageDrawnInBandsMatchOnePass_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("shift");
        QTest::addColumn<double>("scale");
        QTest::newRow("export") << 1.0 << QPointF(0, 52) << 1.0;
        QTest::newRow("zoomed, a fraction off") << 1.0 << QPointF(0.37, -12.6) << 1.3;
        QTest::newRow("device ratio 2, in one pass") << 2.0 << QPointF(0.25, 7.5) << 0.8;
    }
    // A large image's slots are drawn in bands on the pool's threads at once; drawing that runs on
    // the pool already draws them in one pass. Over seeded maps whose slots and labels cross the
    // bands' edges, both give the same pixels.
    void slotsOfALargeImageDrawnInBandsMatchOnePass() {
        QFETCH(double, ratio);
        QFETCH(QPointF, shift);
        QFETCH(double, scale);
        if (QThreadPool::globalInstance()->maxThreadCount() < 2)
            QSKIP("one thread: drawn in one pass either way");
        const QSize size = QSize(1800, 1200) / ratio;
        std::mt19937 rng(20261219);
        const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        for (int map = 0; map < 4; ++map) {
            QList<Slot> slots;
            for (int i = 0; i < 120; ++i) {
                const double x = uniform(-40, size.width() / scale), y = uniform(-40, size.height() / scale);
                const double w = uniform(20, 160), h = uniform(20, 120);
                slots.append(
                    slotOf({{x, y}, {x + w, y + uniform(-10, 10)}, {x + w, y + h}, {x + uniform(-10, 10), y + h}},
                           slotLabel("SOLT", int(rng() % 400))));
                if (rng() % 4 == 0)
                    slots.last().labelOffset = Point{uniform(-60, 60), uniform(-60, 60)};
            }
            MapSettings s;
            s.strokeWidth = 1 + int(rng() % 8);
            s.labelSize = 12 + int(rng() % 60);
            s.labelFit = rng() % 2;
            s.labelStrokeWidth = int(rng() % 20);
            s.fillColor = QColor::fromHsv(int(rng() % 360), 200, 220).name();
            const auto draw = [&] {
                return drawn(size, ratio, shift, [&](QPainter& p) {
                    p.fillRect(QRectF(-shift, QSizeF(size)), QColor(70, 90, 110));
                    drawSlots(p, slots, s, 1024, scale);
                });
            };
            const QImage banded = draw();
            QImage onePass;
            QThreadPool::globalInstance()->start([&] { onePass = draw(); });
            QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
            QVERIFY2(banded == onePass, qPrintable(QStringLiteral("map %1").arg(map)));
            QVERIFY(inkCount(banded, [](QRgb c) { return qAlpha(c) == 255 && qRed(c) > 200 && qGreen(c) > 200; }) > 0);
        }
    }

    void glyphImagesStayWithinTheirBudget() {
        GlyphSpriteCache cache(2 << 20);
        QFont font;
        font.setPixelSize(128);
        const QString key = font.key();
        GlyphPaint paint;
        paint.scale = 0.9;
        paint.strokeWidth = 9;
        paint.stroke = QColor(Qt::black).rgba64();
        paint.fill = QColor(Qt::white).rgba64();
        const QRectF all(-1e6, -1e6, 2e6, 2e6);
        const QString text = "SOLT 0123456789";
        for (int i = 0; i < 64; ++i) {
            const auto placed = cache.place(font, key, text, QPointF(i * 0.25, i * 0.5), paint, all);
            QVERIFY(placed && !placed->empty());
            QVERIFY(cache.spriteBytes() <= 2 << 20);
        }
        QVERIFY(cache.spriteCount() > 0);
        // Glyphs that miss the visible area are not even made.
        cache.clear();
        QVERIFY(cache.place(font, key, text, QPointF(5000, 5000), paint, QRectF(0, 0, 100, 100))->empty());
        QCOMPARE(cache.spriteCount(), 0);
    }

    void glyphsPastTheImageLimitGetNoImages() {
        GlyphSpriteCache cache(96 << 20);
        QFont font;
        font.setPixelSize(128);
        GlyphPaint paint;
        paint.strokeWidth = 6;
        paint.stroke = QColor(Qt::black).rgba64();
        paint.fill = QColor(Qt::white).rgba64();
        const QRectF all(-1e6, -1e6, 2e6, 2e6);
        paint.scale = 8;  // glyphs of about a thousand pixels still get images
        QVERIFY(cache.place(font, font.key(), "SOLT 8", {}, paint, all).has_value());
        QVERIFY(cache.spriteBytes() > 0);
        cache.clear();
        // Three times the limit, as a label on a very wide picture asks: declined before any image,
        // wherever the label stands.
        paint.scale = 48;
        QVERIFY(!cache.place(font, font.key(), "SOLT 8", {}, paint, all).has_value());
        QVERIFY(!cache.place(font, font.key(), "SOLT 8", {}, paint, QRectF(0, 0, 10, 10)).has_value());
        QCOMPARE(cache.spriteBytes(), 0);
    }

    void labelsTooLargeForGlyphImagesAreDrawnFromTheirOutline() {
        // An "I" with an em of 3000 pixels centred on a 1200 × 400 map: its stem covers the middle,
        // not the sides.
        const QList<Slot> slots{slotOf({{500, 100}, {700, 100}, {700, 300}, {500, 300}}, "I")};
        MapSettings s;
        s.fillOpacity = 0;
        s.strokeWidth = 0;
        s.labelColor = "#ff0000";
        s.labelStrokeWidth = 0;
        s.labelSize = 30;
        s.labelFit = false;                  // at full size, far larger than its slot
        const double docWidth = 1024 * 100;  // the scale unit is 100
        GlyphSpriteCache::instance().clear();
        const QImage plain = drawn({1200, 400}, 1, {0, 0}, [&](QPainter& p) { drawSlots(p, slots, s, docWidth, 1); });
        QVERIFY(reddish(plain.pixel(600, 200)));
        QCOMPARE(qAlpha(plain.pixel(20, 200)), 0);
        QCOMPARE(GlyphSpriteCache::instance().spriteBytes(), 0);
        SlotComposition cache;
        for (int pass = 0; pass < 2; ++pass) {  // the first draws the whole view at once, the second slot by slot
            const QImage kept =
                drawn({1200, 400}, 1, {0, 0}, [&](QPainter& p) { drawSlots(p, slots, s, docWidth, 1, &cache); });
            QCOMPARE(difference(plain, kept).second, 0);
        }
        QCOMPARE(GlyphSpriteCache::instance().spriteBytes(), 0);
    }

    void copiedSlotsMatchSlotsDrawnFromScratch_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("shift");
        QTest::newRow("whole pixels") << 1.0 << QPointF(3, 4);
        QTest::newRow("sub-pixel pan") << 1.0 << QPointF(12.37, -5.81);
        QTest::newRow("device ratio 2") << 2.0 << QPointF(0.25, 7.5);
        QTest::newRow("device ratio 1.5") << 1.5 << QPointF(-3.3, 1.1);
    }
    // Over a seeded run of pans (whole pixels and fractions), edits of slots and of the look, and
    // changes to the pixels under the slots, a drawing through the cache puts down exactly what
    // plain drawing puts down, on the drawing after a change and on the one after that, which
    // copies what the first kept.
    void copiedSlotsMatchSlotsDrawnFromScratch() {
        QFETCH(double, ratio);
        QFETCH(QPointF, shift);
        std::mt19937 rng(20261215);
        const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        QList<Slot> slots = yard();
        MapSettings s;
        s.labelSize = 30;
        // Textured pixels under the slots that move with them, as the screenshot does; a patch of
        // them changes at times.
        QImage under = texturedGround(rng);
        QRect patch;
        const auto draw = [&](SlotComposition* cache) {
            return drawn({620, 330}, ratio, shift, [&](QPainter& p) {
                p.drawImage(QPointF(-60, -40), under);
                p.fillRect(patch, QColor(200, 180, 40));
                drawSlots(p, slots, s, 1024, 1.3, cache);
            });
        };
        SlotComposition cache;
        QStringList steps;
        for (int step = 0; step < 40; ++step) {
            switch (rng() % 6) {
            case 0:  // a pan by whole pixels, which copies what stays in view
                shift += QPointF(int(rng() % 81) - 40, int(rng() % 41) - 20) / ratio;
                steps << "pan";
                break;
            case 1:
                shift += QPointF(uniform(-3, 3), uniform(-3, 3));
                steps << "pan by a fraction";
                break;
            case 2: {
                Slot& slot = slots[qsizetype(rng() % quint32(slots.size()))];
                Point& pt = slot.points[qsizetype(rng() % quint32(slot.points.size()))];
                pt = {pt.x + uniform(-30, 30), pt.y + uniform(-20, 20)};
                if (rng() % 2)
                    slot.labelOffset = Point{uniform(-20, 20), uniform(-20, 20)};
                steps << "slot";
                break;
            }
            case 3:
                s.labelFit = rng() % 2;
                s.fillColor = QColor::fromHsv(int(rng() % 360), 200, 220).name();
                s.strokeWidth = 1 + int(rng() % 6);
                s.labelSize = 14 + int(rng() % 30);
                steps << "look";
                break;
            case 4:  // the pixels under the slots change, as when a reduced picture arrives
                patch = QRect(int(rng() % 600), int(rng() % 300), 20 + int(rng() % 200), 10 + int(rng() % 100));
                steps << "pixels under";
                break;
            default:
                steps << "nothing";
            }
            const QImage plain = draw(nullptr);
            for (int pass = 0; pass < 2; ++pass) {
                // A new view is composed in the background, with a stand-in drawn until it is ready.
                QImage got = draw(&cache);
                QElapsedTimer waited;
                waited.start();
                while (cache.composing() && waited.elapsed() < 20000) {
                    QTest::qWait(2);
                    got = draw(&cache);
                }
                const auto [largest, far] = difference(plain, got);
                QVERIFY2(largest == 0, qPrintable(QStringLiteral("step %1, pass %2: %3 / %4 after %5")
                                                      .arg(step)
                                                      .arg(pass)
                                                      .arg(largest)
                                                      .arg(far)
                                                      .arg(steps.join(", "))));
            }
        }
        QVERIFY(!cache.composition().image.isNull());
    }

    void keptMapMatchesTheMapDrawnFromScratch_data() {
        QTest::addColumn<bool>("withLayers");
        QTest::addColumn<double>("ratio");
        QTest::newRow("slots over the picture") << false << 1.0;
        QTest::newRow("with picture layers") << true << 1.0;
        QTest::newRow("device ratio 2") << false << 2.0;
    }
    // A repaint over an opaque screenshot that covers the screen puts the kept slots down without
    // drawing what lies under them. Over a seeded run of pans, clips, edits of the screenshot's
    // pixels, of its opacity, of the slots and the layers, each drawing through the cache puts down
    // what plain drawing does (layers copied from kept images round within 3).
    void keptMapMatchesTheMapDrawnFromScratch() {
        QFETCH(bool, withLayers);
        QFETCH(double, ratio);
        std::mt19937 rng(20261216);
        const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        ImageDocument doc;
        doc.width = 520;
        doc.height = 330;
        doc.bitmap = QImage(doc.width, doc.height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < doc.height; ++y)
            for (int x = 0; x < doc.width; ++x)
                doc.bitmap.setPixel(x, y,
                                    qRgb(40 + int(rng() % 60), 70 + (x / 16 + y / 16) % 2 * 40, 90 + int(rng() % 30)));
        doc.slots = yard();
        doc.settings.labelSize = 30;
        doc.settings.showHeader = false;
        if (withLayers) {
            Layer l;
            l.id = newId();
            l.bitmap = disc(QColor(40, 160, 220));
            l.x = 150.3;
            l.y = 120.6;
            l.width = 90;
            l.height = 70;
            l.strokeWidth = 4;
            l.strokeColor = "#ffffff";
            doc.overlays.append(l);
        }
        QPointF shift(-40, -30);
        double scale = 1.3;
        QRect clip;
        QColor backdrop(20, 20, 20);
        const auto draw = [&](RepaintCache* cache) {
            return drawn({300, 190}, ratio, shift, [&](QPainter& p) {
                p.fillRect(QRectF(-shift, QSizeF(300, 190)), backdrop);  // shows through clear pixels
                if (!clip.isEmpty())
                    p.setClipRect(QRectF(clip).translated(-shift));
                drawMap(p, doc, doc.bitmap, doc.settings, scale, {}, cache);
            });
        };
        RepaintCache cache;
        QStringList steps;
        int kept = 0;
        for (int step = 0; step < 48; ++step) {
            switch (rng() % 9) {
            case 0:  // a pan by whole pixels; some leave the screenshot's edge in view
                shift += QPointF(int(rng() % 61) - 30, int(rng() % 41) - 20) / ratio;
                shift = QPointF(std::clamp(shift.x(), -360.0, 20.0), std::clamp(shift.y(), -260.0, 20.0));
                steps << "pan";
                break;
            case 8:  // a pan by whole pixels that repaints part of the screen
                clip = QRect(int(rng() % 120), int(rng() % 80), 90 + int(rng() % 90), 60 + int(rng() % 60));
                shift += QPointF(int(rng() % 31) - 15, int(rng() % 21) - 10) / ratio;
                shift = QPointF(std::clamp(shift.x(), -360.0, 20.0), std::clamp(shift.y(), -260.0, 20.0));
                steps << "pan in part";
                break;
            case 1:
                shift += QPointF(uniform(-2, 2), uniform(-2, 2));
                steps << "pan by a fraction";
                break;
            case 2: {
                Slot& slot = doc.slots[qsizetype(rng() % quint32(doc.slots.size()))];
                slot.points[0] = {slot.points[0].x + uniform(-20, 20), slot.points[0].y + uniform(-20, 20)};
                steps << "slot";
                break;
            }
            case 3: {  // pixels of the screenshot change in place
                QPainter p(&doc.bitmap);
                p.fillRect(QRect(int(rng() % 480), int(rng() % 300), 40, 30),
                           QColor::fromHsv(int(rng() % 360), 200, 200));
                steps << "pixels";
                break;
            }
            case 4:  // a repaint of part of the screen, or all of it
                clip = rng() % 2
                           ? QRect(int(rng() % 200), int(rng() % 120), 60 + int(rng() % 100), 40 + int(rng() % 70))
                           : QRect();
                steps << "clip";
                break;
            case 5:  // the backdrop, or a pixel of the screenshot that lets it through or not
                if (rng() % 2)
                    backdrop = QColor::fromHsv(int(rng() % 360), 150, 150);
                else
                    doc.bitmap.setPixel(int(rng() % 260) + 130, int(rng() % 160) + 80,
                                        rng() % 2 ? qRgba(0, 0, 0, 0) : qRgb(90, 90, 90));
                steps << "backdrop or opacity";
                break;
            case 6:
                if (withLayers) {
                    doc.overlays[0].x += uniform(-30, 30);
                    doc.overlays[0].opacity = rng() % 2 ? 0.6 : 1.0;
                }
                steps << "layer";
                break;
            default:
                scale = rng() % 2 ? 1.3 : 1.55;
                steps << "scale";
            }
            const QImage plain = draw(nullptr);
            for (int pass = 0; pass < 3; ++pass) {
                QImage got = draw(&cache);
                QElapsedTimer waited;
                waited.start();
                while (cache.busy() && waited.elapsed() < 20000) {
                    QTest::qWait(2);
                    got = draw(&cache);
                }
                kept += !cache.slots.composition().underKey.isEmpty();
                const auto [largest, far] = difference(plain, got);
                QVERIFY2(largest <= (withLayers ? 3 : 0) && far == 0,
                         qPrintable(QStringLiteral("step %1, pass %2: %3 / %4 after %5")
                                        .arg(step)
                                        .arg(pass)
                                        .arg(largest)
                                        .arg(far)
                                        .arg(steps.join(", "))));
            }
        }
        QVERIFY(kept >= 10);  // the kept composition stood in for the picture and layers often
    }

    // Slots kept through pans, whose images have wrapped around, stand in for a new scale as
    // slots composed at the last place do.
    void standInAfterPansMatchesTheOneComposedInPlace() {
        std::mt19937 rng(20261218);
        const QList<Slot> slots = yard();
        MapSettings s;
        s.labelSize = 30;
        QImage under = texturedGround(rng);
        QPointF shift(-20, -10);
        double scale = 1.3;
        const auto draw = [&](SlotComposition* cache) {
            return drawn({620, 330}, 1, shift, [&](QPainter& p) {
                p.drawImage(QPointF(-60, -40), under);
                drawSlots(p, slots, s, 1024, scale, cache);
            });
        };
        SlotComposition panned;
        draw(&panned);
        for (int step = 0; step < 6; ++step) {
            shift += QPointF(int(rng() % 61) - 30, int(rng() % 41) - 20);
            QCOMPARE(draw(&panned), draw(nullptr));
        }
        QVERIFY(!panned.composition().wrap.isNull());
        SlotComposition inPlace;
        draw(&inPlace);
        QVERIFY(inPlace.composition().wrap.isNull());

        scale = 1.55;
        const QImage expected = draw(&inPlace);
        QVERIFY(inPlace.composing());
        QCOMPARE(draw(&panned), expected);
        QVERIFY(panned.composing());
    }

    // A screenshot with clear pixels lets the backdrop through, so what the kept slots were
    // composed over no longer names what lies under them once the backdrop changes.
    void clearPixelsOfTheScreenshotShowTheNewBackdrop() {
        ImageDocument doc;
        doc.width = 520;
        doc.height = 330;
        doc.bitmap = QImage(doc.width, doc.height, QImage::Format_ARGB32_Premultiplied);
        doc.bitmap.fill(QColor(60, 90, 120));
        for (int y = 120; y < 150; ++y)
            for (int x = 200; x < 240; ++x)
                doc.bitmap.setPixel(x, y, qRgba(0, 0, 0, 0));
        doc.slots = yard();
        doc.settings.showHeader = false;
        QColor backdrop(20, 20, 20);
        const auto draw = [&](RepaintCache* cache) {
            return drawn({300, 190}, 1, QPointF(-60, -50), [&](QPainter& p) {
                p.fillRect(QRectF(60, 50, 300, 190), backdrop);
                drawMap(p, doc, doc.bitmap, doc.settings, 1.3, {}, cache);
            });
        };
        RepaintCache cache;
        for (int frame = 0; frame < 3; ++frame)
            QCOMPARE(draw(&cache), draw(nullptr));
        backdrop = QColor(200, 40, 40);
        QCOMPARE(draw(&cache), draw(nullptr));
    }

    void copiedLayersMatchLayersDrawnFromScratch_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("shift");
        QTest::newRow("sub-pixel pan") << 1.0 << QPointF(10.37, 4.81);
        QTest::newRow("device ratio 2") << 2.0 << QPointF(-0.25, 3.5);
    }
    void copiedLayersMatchLayersDrawnFromScratch() {
        QFETCH(double, ratio);
        QFETCH(QPointF, shift);
        // A round picture, so the tinted rim follows its outline rather than its box.
        QImage disc(64, 64, QImage::Format_ARGB32_Premultiplied);
        disc.fill(Qt::transparent);
        {
            QPainter dp(&disc);
            dp.setRenderHint(QPainter::Antialiasing);
            dp.setBrush(QColor(40, 160, 220));
            dp.setPen(Qt::NoPen);
            dp.drawEllipse(QRectF(4, 4, 56, 56));
        }
        QList<Layer> layers;
        for (int i = 0; i < 3; ++i) {
            Layer l;
            l.id = newId();
            l.bitmap = disc;
            l.x = 20.3 + i * 110;
            l.y = 30.6;
            l.width = 90;
            l.height = 70;
            l.strokeWidth = 4;
            l.strokeColor = "#ffffff";
            layers.append(l);
        }
        layers[1].opacity = 0.5;
        SpriteCache cache(16 << 20);
        const auto compare = [&](const char* what) {
            const QImage plain = drawn({400, 160}, ratio, shift, [&](QPainter& p) { drawLayers(p, layers, 1.1, {}); });
            for (int pass = 0; pass < 2; ++pass) {
                const QImage copied =
                    drawn({400, 160}, ratio, shift, [&](QPainter& p) { drawLayers(p, layers, 1.1, {}, &cache); });
                const auto [largest, far] = difference(plain, copied);
                QVERIFY2(largest <= 3 && far == 0,
                         qPrintable(QStringLiteral("%1, pass %2: %3 / %4").arg(what).arg(pass).arg(largest).arg(far)));
            }
        };
        compare("first");
        layers[0].x += 13.5;
        compare("moved");
        layers[1].opacity = 0.9;
        layers[2].strokeColor = "#ff0000";
        compare("opacity and rim colour");
        QImage other = disc.mirrored(true, false);
        other.fill(QColor(200, 30, 30));
        layers[2].bitmap = other;
        QImage clear(16, 16, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        layers[0].bitmap = clear;
        layers[0].strokeWidth.reset();
        compare("other pictures, one of them clear");
        layers.move(0, 2);
        layers[1].visible = false;
        compare("reordered and hidden");
        QVERIFY(cache.size() > 0);
    }

    void copiedShapesUnderTheBannerMatchThemDrawnFromScratch_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("shift");
        QTest::newRow("sub-pixel pan") << 1.0 << QPointF(6.37, 9.81);
        QTest::newRow("device ratio 2") << 2.0 << QPointF(-20.25, 3.5);
    }
    void copiedShapesUnderTheBannerMatchThemDrawnFromScratch() {
        QFETCH(double, ratio);
        QFETCH(QPointF, shift);
        QList<Shape> shapes;
        const QStringList kinds{"rect", "ellipse", "line", "arrow"};
        for (int i = 0; i < 8; ++i) {
            Shape s;
            s.id = newId();
            s.kind = kinds[i % 4];
            s.x = 20.5 + (i % 4) * 95;
            s.y = 40.25 + (i / 4) * 80;
            s.width = i % 2 ? 70 : -60;  // drawn up-left as well
            s.height = 50;
            s.strokeColor = "#ffd23f";
            s.strokeWidth = 3;
            s.fillColor = "#3366ff";
            s.fillOpacity = i % 3 ? 0.4 : 0;
            shapes.append(s);
        }
        MapSettings settings;
        settings.activityName = "A TITLE FAR WIDER THAN THE BANNER ITSELF";
        SpriteCache shapeCache(16 << 20);
        const auto compare = [&](const char* what) {
            // The banner, drawn plainly on both paths, lies over the copied shapes.
            const auto draw = [&](QPainter& p, bool cached) {
                drawShapes(p, shapes, 1024, 0.9, cached ? &shapeCache : nullptr);
                drawBanner(p, settings, 400, 0.9, {});
            };
            const QImage plain = drawn({420, 240}, ratio, shift, [&](QPainter& p) { draw(p, false); });
            for (int pass = 0; pass < 2; ++pass) {
                const QImage copied = drawn({420, 240}, ratio, shift, [&](QPainter& p) { draw(p, true); });
                const auto [largest, far] = difference(plain, copied);
                QVERIFY2(largest <= 3 && far == 0,
                         qPrintable(QStringLiteral("%1, pass %2: %3 / %4").arg(what).arg(pass).arg(largest).arg(far)));
            }
        };
        compare("first");
        shapes[1].x += 30;
        shapes[3].kind = "line";
        shapes[6].fillOpacity = 0.8;
        compare("moved, a kind and a fill changed");
        settings.activityName = "SHORT";
        settings.headerColor = "#2255ff";
        compare("banner text and colour");
        shift += QPointF(-3, 0);
        compare("panned");
        settings.showHeader = false;
        compare("banner hidden");
        QVERIFY(shapeCache.size() > 0);
    }

    // Each field of a shape or a layer changed alone, the rest kept: what the cache copies must
    // follow, as the plain path does. The rows come from the records' field lists, so a field
    // added there without an edit here fails.
    void everyFieldChangedAloneIsDrawnAsThePlainPath_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("field");
#define TARMELO_SHAPE_ROW(type, name, init, role) QTest::newRow("shape " #name) << QString("shape") << QString(#name);
#define TARMELO_LAYER_ROW(type, name, init, role) QTest::newRow("layer " #name) << QString("layer") << QString(#name);
        TARMELO_SHAPE_FIELDS(TARMELO_SHAPE_ROW)
        TARMELO_LAYER_FIELDS(TARMELO_LAYER_ROW)
#undef TARMELO_SHAPE_ROW
#undef TARMELO_LAYER_ROW
    }
    void everyFieldChangedAloneIsDrawnAsThePlainPath() {
        QFETCH(QString, record);
        QFETCH(QString, field);
        const bool isShape = record == "shape";
        QVERIFY2(isShape ? shapeEdits().contains(field) : layerEdits().contains(field),
                 "a field with no edit in this table");

        // An arrow shows its diagonal, a rectangle its fill; each edit goes to both.
        Shape arrow;
        arrow.id = newId();
        arrow.kind = "arrow";
        arrow.x = 40.5;
        arrow.y = 30.25;
        arrow.width = 150;
        arrow.height = 90;
        arrow.strokeColor = "#ffd23f";
        arrow.strokeWidth = 3;
        arrow.fillColor = "#3366ff";
        arrow.fillOpacity = 0.3;
        Shape box = arrow;
        box.id = newId();
        box.kind = "rect";
        box.y += 60;
        QList<Shape> shapes{arrow, box};
        Layer layer;
        layer.id = newId();
        layer.src = "/first.png";
        layer.x = 230.3;
        layer.y = 40.6;
        layer.width = 90;
        layer.height = 70;
        layer.strokeWidth = 4;
        layer.strokeColor = "#ffffff";
        const QHash<QString, QImage> files{{"/first.png", disc(QColor(40, 160, 220))},
                                           {"/second.png", disc(QColor(250, 200, 0))}};
        const PictureLookup pictures = [&](const QString& ref) { return files.value(ref); };
        if (isShape || field != "src")
            layer.bitmap = files["/first.png"];

        SpriteCache shapeCache(16 << 20), layerCache(16 << 20);
        const auto draw = [&](bool cached) {
            return drawn({420, 200}, 1, QPointF(3.37, 2.81), [&](QPainter& p) {
                drawShapes(p, shapes, 1024, 1.1, cached ? &shapeCache : nullptr);
                drawLayers(p, {layer}, 1.1, pictures, cached ? &layerCache : nullptr);
            });
        };
        const QImage before = draw(false);
        for (int pass = 0; pass < 2; ++pass)  // the second pass keeps the images
            draw(true);

        if (isShape)
            for (Shape& s : shapes)
                shapeEdits()[field](s);
        else
            layerEdits()[field](layer);
        const QImage plain = draw(false);
        if (!kUndrawnFields.contains(field))
            QVERIFY2(difference(before, plain).second > 0, "the edit changes nothing drawn");
        for (int pass = 0; pass < 2; ++pass) {
            const auto [largest, far] = difference(plain, draw(true));
            QVERIFY2(largest <= 3 && far == 0,
                     qPrintable(QStringLiteral("pass %1: %2 / %3").arg(pass).arg(largest).arg(far)));
        }
    }

    void titleShadowFollowsTheTitle() {
        // The blurred title shadow is kept between banners; a new title or colour must not reuse it.
        MapSettings s;
        s.activityName = "CONVOY";
        s.headerColor = "#ffffff";
        s.headerColorEnd = "#ffffff";
        s.titleColor = "#ffffff";
        const auto banner = [&](const MapSettings& settings) {
            return drawn({1024, 120}, 1, {}, [&](QPainter& p) { drawBanner(p, settings, 1024, 1, {}); });
        };
        const QImage first = banner(s);
        QCOMPARE(banner(s), first);
        MapSettings other = s;
        other.activityName = "CONVOY 2";
        const QImage second = banner(other);
        QVERIFY(second != first);
        // Alternating titles each get their own shadow back.
        QCOMPARE(banner(s), first);
        QCOMPARE(banner(other), second);
    }

    void reducedPicturesMatchThePlainReduction_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("drawn");
        QTest::newRow("4K at fit") << QSize(3840, 2160) << QSize(1500, 844);
        QTest::newRow("small, made at once") << QSize(1920, 1080) << QSize(700, 394);
        QTest::newRow("large, halved in the background") << QSize(6000, 4000) << QSize(700, 467);
        QTest::newRow("large at a close zoom, sampled") << QSize(9000, 5000) << QSize(8100, 4500);
        QTest::newRow("one side past Qt's smooth scaling") << QSize(3, 70000) << QSize(1, 900);
    }

    void reducedPicturesMatchThePlainReduction() {
        // Whatever the pyramid keeps or makes in the background, what it finally hands out is the
        // plain reduction's image; meanwhile it offers a stand-in instead of blocking.
        QFETCH(QSize, picture);
        QFETCH(QSize, drawn);
        QImage source(picture, QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
            for (int x = 0; x < source.width(); ++x)
                line[x] = qRgb((x * 7 + y) & 0xff, (x ^ y) & 0xff, (y * 3) & 0xff);
        }
        const ReducedPicture plain = reducePicture(source, drawn, 1);
        QVERIFY(!plain.image.isNull());

        int readies = 0;
        PicturePyramid pyramid([&] { ++readies; });
        ReducedPicture kept = pyramid.reduced(source, drawn, 1);
        for (int i = 0; kept.image.isNull() && i < 4; ++i) {
            QVERIFY(pyramid.busy());
            const int before = readies;
            QTRY_VERIFY_WITH_TIMEOUT(readies > before, 20000);
            kept = pyramid.reduced(source, drawn, 1);
        }
        QVERIFY(!pyramid.busy());
        QCOMPARE(kept.exact, plain.exact);
        QCOMPARE(kept.image, plain.image);
        QCOMPARE(pyramid.reduced(source, drawn, 1).image.cacheKey(), kept.image.cacheKey());  // kept, not made again
    }
};

QTEST_MAIN(TestRenderCaches)
#include "test_render_caches.moc"
