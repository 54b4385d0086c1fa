// Box recognition on the classic wand, through the vision engine, on painted yards drawn by the
// test: every empty bay of a boxed row found once, closely, in reading order; nothing on bare
// asphalt.
#include "engines/vision_client.h"

#include "engines/synthetic_yards.h"

#include <QLoggingCategory>
#include <QTest>

using namespace tarmelo;
using namespace tarmelo::testing;

namespace {

QPolygonF toPolygonF(const Polygon& polygon) {
    QPolygonF out;
    for (const Point& p : polygon)
        out << QPointF(p.x, p.y);
    return out;
}

}  // namespace

Q_DECLARE_METATYPE(tarmelo::testing::YardStyle)

class TestWandGrid : public QObject {
    Q_OBJECT

    VisionClient m_vision;

    static EngineReply<QList<Polygon>> recognise(VisionClient& vision, const QImage& picture, const QRectF& box) {
        int calls = 0;
        EngineReply<QList<Polygon>> reply;
        vision.wandGrid(picture, box, 16, [&](EngineReply<QList<Polygon>> r) {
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
        QVERIFY2(reply.value.size() >= 7 && reply.value.size() <= 8, qPrintable(QString::number(reply.value.size())));

        QList<QImage> bays;
        for (const QPolygonF& bay : yard.emptyRow)
            bays << coverage(bay, yard.picture.size());
        int lastBay = -1;
        for (const Polygon& found : reply.value) {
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

    void bareAsphaltHasNoSlots() {
        const PaintedYard yard = paintedYard({});
        const auto reply = recognise(m_vision, yard.picture, yard.bareBox);
        QVERIFY(reply.ok());
        QVERIFY(reply.value.isEmpty());
    }

    void tinyBoxAsksNothing() {
        // 4096 pixels wide: 20 × 20 is 5 × 5 where the probe grid is laid.
        QImage picture(4096, 2304, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        VisionClient vision;
        const auto reply = recognise(vision, picture, QRectF(100, 100, 20, 20));
        QVERIFY(reply.ok());
        QVERIFY(reply.value.isEmpty());
        QCOMPARE(vision.channel().state(), EngineClient::State::NotStarted);
    }
};

QTEST_MAIN(TestWandGrid)
#include "test_wand_grid.moc"
