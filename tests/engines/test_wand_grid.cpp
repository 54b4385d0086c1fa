// Box recognition on the classic wand, through the vision engine, on painted yards drawn by the
// test: every empty bay of a boxed row found once, closely, in reading order; nothing on bare
// asphalt.
#include "engines/grid_segmentation.h"
#include "engines/read_pixels.h"
#include "engines/vision_algorithms.h"
#include "engines/vision_client.h"
#include "engines/wand_grid.h"

#include "engines/synthetic_yards.h"
#include "engines/yard_generator.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTest>

#include <limits>

using namespace tarmelo;
using namespace tarmelo::testing;

namespace {

QPolygonF toPolygonF(const Polygon& polygon) {
    QPolygonF out;
    for (const Point& p : polygon)
        out << QPointF(p.x, p.y);
    return out;
}

// The yard a data row names by its seed and its share of rows open towards the lane.
GeneratedYard fetchedYard() {
    QFETCH(quint32, seed);
    QFETCH(double, openEnded);
    YardOptions options;
    options.openEnded = openEnded;
    return generatedYard(seed, options);
}

}  // namespace

Q_DECLARE_METATYPE(tarmelo::testing::YardStyle)

class TestWandGrid : public QObject {
    Q_OBJECT

    VisionClient m_vision;

    static EngineReply<BoxSlots> recognise(VisionClient& vision, const QImage& picture, const QRectF& box) {
        int calls = 0;
        EngineReply<BoxSlots> reply;
        vision.wandGrid(picture, box, 16, [&](EngineReply<BoxSlots> r) {
            ++calls;
            reply = std::move(r);
        });
        if (!QTest::qWaitFor([&] { return calls > 0; }, 120000))
            reply.error = QStringLiteral("no answer in time");
        return reply;
    }

private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.engines.debug=false")); }

    void findsEveryEmptyBayOfARow_data() {
        QTest::addColumn<YardStyle>("style");
        QTest::newRow("1280 × 720, white, straight") << YardStyle{1280, 720, QColor(232, 232, 226), 0, 0.0375, 3};
        QTest::newRow("1920 × 1080, yellow, turned 6°") << YardStyle{1920, 1080, yellowPaint(), 6, 0.0375, 5};
        QTest::newRow("2560 × 1440, faded, turned −4°, narrow bays")
            << YardStyle{2560, 1440, fadedPaint(), -4, 0.03, 7};
        QTest::newRow("3840 × 2160, white, turned −5°") << YardStyle{3840, 2160, QColor(232, 232, 226), -5, 0.0375, 9};
    }
    void findsEveryEmptyBayOfARow() {
        QFETCH(YardStyle, style);
        const PaintedYard yard = paintedYard(style);
        const auto reply = recognise(m_vision, yard.picture, yard.emptyRowBox);
        QVERIFY2(reply.ok(), qPrintable(reply.error.value_or(QString())));
        const QList<Polygon>& slots = reply.value.polygons;
        QVERIFY2(slots.size() >= 7 && slots.size() <= 8, qPrintable(QString::number(slots.size())));

        QList<QImage> bays;
        for (const QPolygonF& bay : yard.emptyRow)
            bays << coverage(bay, yard.picture.size());
        int lastBay = -1;
        for (const Polygon& found : slots) {
            const QImage slot = coverage(toPolygonF(found), yard.picture.size());
            int best = -1;
            double bestIoU = 0;
            for (int i = 0; i < bays.size(); ++i) {
                const double iou = overlapOverUnion(slot, bays[i]);
                if (iou > bestIoU) {
                    bestIoU = iou;
                    best = i;
                }
            }
            QVERIFY2(bestIoU >= 0.8, qPrintable(QStringLiteral("bay %1: IoU %2").arg(best).arg(bestIoU)));
            // Left to right along the row, each bay once.
            QVERIFY2(best > lastBay, qPrintable(QStringLiteral("bay %1 after bay %2").arg(best).arg(lastBay)));
            lastBay = best;
        }
    }

    // Generated yards: a box around each row and one around each yard. Seeds picked to cover
    // turned rows both ways, two yards side by side, faded paint, runs of parked trucks and every
    // picture size; then the same yards with rows open towards the lane, all of them or some.
    void generatedYards_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<double>("openEnded");
        const auto add = [](quint32 seed, double open, const char* rows) {
            QTest::newRow(qPrintable(QStringLiteral("seed %1, %2 bays").arg(seed).arg(QLatin1String(rows))))
                << seed << open;
        };
        for (const quint32 seed : {2u, 5u, 9u, 12u, 21u})
            add(seed, 0, "closed");
        for (const quint32 seed : {2u, 9u, 21u})
            add(seed, 1, "open");
        for (const quint32 seed : {5u, 12u})
            add(seed, 0.5, "mixed");
    }
    void generatedYards() {
        const GeneratedYard yard = fetchedYard();
        for (int r = 0; r < yard.rows.size(); ++r) {
            const QRectF box = yard.rows[r].box;
            const auto reply = recognise(m_vision, yard.picture, box);
            QVERIFY2(reply.ok(), qPrintable(reply.error.value_or(QString())));
            const YardScore score = scoreBox(yard, box, reply.value.polygons, r);
            const QString where = QStringLiteral("row %1: ").arg(r);
            QVERIFY2(score.yardSized == 0, qPrintable(where + QStringLiteral("a yard-sized region")));
            QVERIFY2(score.extras == 0, qPrintable(where + QStringLiteral("%1 extras").arg(score.extras)));
            QVERIFY2(score.emptyFound == score.emptyBays,
                     qPrintable(where
                                + QStringLiteral("%1 of %2 empty bays, worst IoU %3")
                                      .arg(score.emptyFound)
                                      .arg(score.emptyBays)
                                      .arg(score.worstEmptyIoU)));
            QVERIFY2(score.occupiedFound == score.occupiedBays,
                     qPrintable(where
                                + QStringLiteral("%1 of %2 bays under trucks, worst IoU %3")
                                      .arg(score.occupiedFound)
                                      .arg(score.occupiedBays)
                                      .arg(score.worstOccupiedIoU)));
            QCOMPARE(reply.value.inferred >= score.occupiedBays, true);
            QCOMPARE(score.rowsInOrder, score.rows);
        }
        for (const QRectF& box : yard.yardBoxes) {
            const auto reply = recognise(m_vision, yard.picture, box);
            QVERIFY(reply.ok());
            const YardScore score = scoreBox(yard, box, reply.value.polygons);
            QCOMPARE(score.yardSized, 0);
            QCOMPARE(score.extras, 0);
            QCOMPARE(score.rowsInOrder, score.rows);
            QVERIFY2(score.emptyFound == score.emptyBays,
                     qPrintable(QStringLiteral("%1 of %2 empty bays").arg(score.emptyFound).arg(score.emptyBays)));
        }
    }

    // The box's shortcuts (only its surroundings blurred, fills stopped once they cannot fit)
    // against the plain steps: the same slots in the same order, over seeded yards with boxes
    // around rows and yards and boxes anywhere, some off the picture's edge.
    void shortcutsGiveThePlainResult_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<double>("openEnded");
        for (const quint32 seed : {3u, 7u, 16u, 30u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << 0.0;
        // Bays open towards the lane, where the box cuts fills at their mouths.
        QTest::newRow("seed 16, some bays open") << 16u << 0.5;
    }
    void shortcutsGiveThePlainResult() {
        QFETCH(quint32, seed);
        const GeneratedYard yard = fetchedYard();
        const PixelBuffer pixels = readPixels(yard.picture, 1.0);
        const auto* rgba = reinterpret_cast<const uchar*>(pixels.data.constData());
        const int w = pixels.width, h = pixels.height;
        QList<QRectF> boxes = yard.yardBoxes;
        for (const YardRow& row : yard.rows)
            boxes.append(row.box);
        QRandomGenerator rng(seed);
        for (int i = 0; i < 4; ++i) {
            const double bw = (0.1 + 0.5 * rng.generateDouble()) * w;
            const double bh = (0.1 + 0.5 * rng.generateDouble()) * h;
            boxes.append(QRectF(rng.generateDouble() * w - bw / 3, rng.generateDouble() * h - bh / 3, bw, bh));
        }
        int slots = 0;
        for (const QRectF& box : boxes) {
            const double scale = grid::aiInputScale(w, h);
            const auto probes = grid::probeGrid(box.x(), box.y(), box.width(), box.height(), scale);
            QVERIFY(probes);
            QList<Point> points;
            for (const Point& p : probes->points)
                points.append({p.x / scale, p.y / scale});
            const GridRect rect{box.left(), box.top(), box.right(), box.bottom()};
            const grid::GridResult fast = vision::wandGrid(rgba, w, h, points, rect, 16);
            const grid::GridResult plain = vision::plainWandGrid(rgba, w, h, points, rect, 16);
            QCOMPARE(fast.polygons, plain.polygons);
            QCOMPARE(fast.inferred, plain.inferred);
            QCOMPARE(fast.decoded, plain.decoded);
            QCOMPARE(fast.ratios, plain.ratios);
            slots += int(fast.polygons.size());
        }
        QVERIFY(slots > 20);  // real slots were compared
    }

    // The open-bay cut's quick test of a seed in the lane against the plain steps: the same bay,
    // pixel for pixel, or none, at every bay's centre and at seeded points anywhere (most of them
    // on open ground and in lanes, where the quick test answers), with and without the whole
    // fill known.
    void openBayQuickLaneTestGivesThePlainAnswer_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<double>("openEnded");
        QTest::newRow("seed 5, closed bays") << 5u << 0.0;
        QTest::newRow("seed 11, all bays open") << 11u << 1.0;
        QTest::newRow("seed 16, some bays open") << 16u << 0.5;
    }
    void openBayQuickLaneTestGivesThePlainAnswer() {
        QFETCH(quint32, seed);
        QFETCH(double, openEnded);
        const GeneratedYard yard = fetchedYard();
        const PixelBuffer pixels = readPixels(yard.picture, 1.0);
        const vision::WandPicture picture(reinterpret_cast<const uchar*>(pixels.data.constData()), pixels.width,
                                          pixels.height);
        const QRect whole(0, 0, pixels.width, pixels.height);
        QList<Point> seeds;
        for (const YardBay& bay : yard.bays)
            seeds.append({bay.inside.boundingRect().center().x(), bay.inside.boundingRect().center().y()});
        QRandomGenerator rng(seed);
        for (int i = 0; i < 150; ++i)
            seeds.append({double(rng.bounded(pixels.width)), double(rng.bounded(pixels.height))});
        int bays = 0;
        for (qsizetype i = 0; i < seeds.size(); ++i) {
            const qint64 fillPixels = i % 2 ? std::numeric_limits<qint64>::max() : qint64(rng.bounded(20000, 400000));
            const auto quick = picture.openBay(seeds[i], 16, whole, fillPixels, true);
            const auto plain = picture.openBay(seeds[i], 16, whole, fillPixels, false);
            QCOMPARE(quick.has_value(), plain.has_value());
            if (!quick)
                continue;
            ++bays;
            QCOMPARE(quick->window, plain->window);
            QCOMPARE(quick->filled, plain->filled);
            QCOMPARE(quick->reached, plain->reached);
            QVERIFY(quick->mask == plain->mask);
        }
        if (openEnded > 0)
            QVERIFY(bays > 3);  // real bays were compared
    }

    void bareAsphaltHasNoSlots() {
        const PaintedYard yard = paintedYard({});
        const auto reply = recognise(m_vision, yard.picture, yard.bareBox);
        QVERIFY(reply.ok());
        QVERIFY(reply.value.polygons.isEmpty());
    }

    void tinyBoxAsksNothing() {
        // 4096 pixels wide: 20 × 20 is 5 × 5 where the probe grid is laid.
        QImage picture(4096, 2304, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        VisionClient vision;
        const auto reply = recognise(vision, picture, QRectF(100, 100, 20, 20));
        QVERIFY(reply.ok());
        QVERIFY(reply.value.polygons.isEmpty());
        QCOMPARE(vision.channel().state(), EngineClient::State::NotStarted);
    }
};

QTEST_MAIN(TestWandGrid)
#include "test_wand_grid.moc"
