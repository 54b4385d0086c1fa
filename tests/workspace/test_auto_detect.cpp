#include "engines/engine_client.h"
#include "engines/vision_client.h"
#include "workspace/workspace_controller.h"

#include "engines/synthetic_pictures.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarmelo;
using namespace tarmelo::testing;

namespace {

// Three smooth lots apart from each other on textured ground: detection finds all three.
QImage threeYards(int width, int height) {
    QImage picture = texturedBackground(width, height);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(110, 110, 112));
    painter.drawRect(QRectF(0.10 * width, 0.15 * height, 0.25 * width, 0.30 * height));
    painter.drawRect(QRectF(0.45 * width, 0.20 * height, 0.22 * width, 0.25 * height));
    painter.drawPolygon(QPolygonF({QPointF(0.20 * width, 0.60 * height), QPointF(0.70 * width, 0.58 * height),
                                   QPointF(0.75 * width, 0.85 * height), QPointF(0.25 * width, 0.88 * height)}));
    return picture;
}

Slot handDrawn(const QString& label) { return Slot{newId(), label, {{1, 1}, {9, 1}, {9, 9}}, {}}; }

QStringList labels(const ImageDocument* doc) {
    QStringList out;
    for (const Slot& s : doc->slots)
        out << s.label;
    return out;
}

}  // namespace

// The automatic yard detection end to end: a picture imported through the controller, the real
// vision engine on its own thread.
class TestAutoDetect : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<std::pair<int, QString>> m_timed;  // (ms, message shown) of each timed message

    QString save(const QString& name, const QImage& picture) {
        const QString path = m_dir.filePath(name);
        picture.save(path);
        return path;
    }

    void prepare(WorkspaceController& c, const QStringList& files) {
        m_timed.clear();
        c.setScheduler([this, &c](int ms, std::function<void()>) {
            m_timed.append({ms, c.statusMessage().value_or(QString())});
        });
        QSignalSpy imported(&c, &WorkspaceController::importFinished);
        c.importImages(files);
        QVERIFY(imported.wait(10000));
        QCOMPARE(c.images().size(), files.size());
    }

private Q_SLOTS:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.*.debug=false"));
        QVERIFY(m_dir.isValid());
    }

    void labelsContinueFromTheSlotCount() {
        WorkspaceController c;
        prepare(c, {save("three.png", threeYards(1280, 720))});
        const QString id = c.activeId();
        c.changeSlots(id, [](const QList<Slot>&) {
            return QList<Slot>{handDrawn("SOLT 1"), handDrawn("SOLT 2"), handDrawn("SOLT 3"), handDrawn("SOLT 4")};
        });
        c.selectSlot(c.activeImage()->slots[1].id);

        c.autoDetect();
        QCOMPARE(c.statusMessage(), std::optional<QString>(QStringLiteral("正在加载识别引擎并分析货场轮廓…")));
        QTRY_COMPARE_WITH_TIMEOUT(c.image(id)->slots.size(), 7, 20000);
        QCOMPARE(labels(c.image(id)),
                 QStringList({"SOLT 1", "SOLT 2", "SOLT 3", "SOLT 4", "SOLT 5", "SOLT 6", "SOLT 7"}));
        for (qsizetype i = 4; i < 7; ++i) {
            const Polygon& outline = c.image(id)->slots[i].points;
            QVERIFY(outline.size() >= 4 && outline.size() <= 14);
        }
        QCOMPARE(c.selectedSlotId(), c.image(id)->slots[1].id);  // no selection changes
        QCOMPARE(c.statusMessage(), std::nullopt);
        QVERIFY(m_timed.isEmpty());
    }

    // The result lands on the image the detection began on, labelled from its slots when the
    // result arrives and with the prefix of when it began.
    void resultsGoToTheImageTheyWereStartedOn() {
        WorkspaceController c;
        prepare(c, {save("yard.png", yardScreenshot(1600, 900)), save("other.png", yardScreenshot(800, 450))});
        const QString first = c.images()[0].id, second = c.images()[1].id;
        c.autoDetect();
        c.autoDetect();  // a second press runs a second detection
        MapSettingsPatch prefix;
        prefix.slotPrefix = QStringLiteral("P");
        c.updateSettings(prefix);
        c.changeSlots(first, [](const QList<Slot>&) { return QList<Slot>{handDrawn("A")}; });
        c.setActiveImage(second);

        QTRY_COMPARE_WITH_TIMEOUT(c.image(first)->slots.size(), 3, 20000);
        QCOMPARE(labels(c.image(first)), QStringList({"A", "SOLT 2", "SOLT 3"}));
        QVERIFY(c.image(second)->slots.isEmpty());
        QCOMPARE(c.activeId(), second);
    }

    void nothingFound() {
        QImage plain(900, 600, QImage::Format_RGB32);
        plain.fill(QColor(90, 95, 90));
        WorkspaceController c;
        prepare(c, {save("plain.png", plain)});
        c.autoDetect();
        QTRY_COMPARE_WITH_TIMEOUT(m_timed.size(), 1, 20000);
        QCOMPARE(m_timed[0], std::make_pair(1800, QStringLiteral("未识别到明显轮廓，请尝试「魔棒」或手动勾勒")));
        QVERIFY(c.activeImage()->slots.isEmpty());
    }

    void failureShowsTheChannelText() {
        WorkspaceController c;
        prepare(c, {save("slow.png", yardScreenshot(1280, 720))});
        // A limit no detection can meet: the request times out, its late answer is dropped. The
        // engine outlines a large mask first, so that the answer cannot come before the limit even
        // when this thread is held up (a reply waiting with the timer is taken first).
        c.vision().channel().setLimits({30000, 1});
        c.vision().maskToPolygon(QByteArray(4000 * 4000, '\xff'), 4000, 4000, [](const EngineReply<Polygon>&) {});
        c.autoDetect();
        QTRY_COMPARE_WITH_TIMEOUT(m_timed.size(), 1, 20000);
        QCOMPARE(m_timed[0], std::make_pair(2500, QStringLiteral("识别失败：识别超时，请重试")));
        // The engine answers in order: by the answer to one more request, the late one came too.
        c.vision().channel().setLimits({30000, 30000});
        bool answered = false;
        c.vision().maskToPolygon(QByteArray(1, '\0'), 1, 1, [&](const EngineReply<Polygon>&) { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
        QVERIFY(c.activeImage()->slots.isEmpty());
        QCOMPARE(m_timed.size(), 1);
    }
};

QTEST_MAIN(TestAutoDetect)
#include "test_auto_detect.moc"
