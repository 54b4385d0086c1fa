// The wand with AI on and the region tool in the real window, chosen on the real tool bar, with
// the real engines: the AI engine finds the test model in the assets folder beside this program,
// as the program finds a model its users add.
#include "editor/editor_view.h"
#include "engines/ai_client.h"
#include "engines/loopback_http_server.h"
#include "engines/synthetic_pictures.h"
#include "engines/synthetic_yards.h"
#include "engines/yard_generator.h"
#include "host/host_window.h"
#include "support/imports.h"
#include "ui/editor_area.h"
#include "ui/main_view.h"
#include "ui/status_pill.h"
#include "ui/tool_bar.h"
#include "workspace/workspace_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace tarmelo;

namespace {

// Compared with QCOMPARE against what the pill or the status log shows, so it must match the
// editor's text to the character; it is up as soon as the click lands, before any engine answers.
const QString kAiBusy = QStringLiteral("AI 识别中…（首次使用需加载模型，请稍候）");
// The short fallback text: it appears only once the first fallback of a run has already given the
// longer explanation below.
const QString kFallingBack = QStringLiteral("AI 不可用，已回退传统魔棒…");
// The first fallback of a run says why, in words for the user.
const QString kNoModel = QStringLiteral("未找到 AI 模型，已使用传统魔棒。可在「AI 模型」中导入模型或设置服务地址");

// The model folder beside the test executable; tests that need the AI engine to fail rename it
// away before they make the controller.
QString modelFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/models"); }
// The rename target, the model folder's path with ".hidden" appended; cleanup and initTestCase
// move it back.
QString hiddenModelFolder() { return modelFolder() + QStringLiteral(".hidden"); }

// Every text the status pill showed, in order.
struct StatusLog {
    // Only texts that were actually shown, duplicates kept; tests clear it between clicks to look
    // at one click's messages.
    QStringList shown;
    // The controller is the connection's context, so the connection ends with the controller; a
    // log made after the first click records only what comes from then on.
    StatusLog(WorkspaceController& controller) {
        QObject::connect(&controller, &WorkspaceController::statusMessageChanged, &controller, [this, &controller] {
            // A cleared message has no value and is skipped, so the pill being hidden leaves no
            // entry.
            if (const auto text = controller.statusMessage())
                shown << *text;
        });
    }
};

}  // namespace

// Each test builds its own controller and window; only the temporary folder for the imported
// pictures is shared across tests.
class TestRecognitionWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every test saves under the same name, so each import overwrites the previous test's picture.
    QString save(const QImage& picture, const QString& name) {
        const QString path = m_dir.filePath(name);
        picture.save(path);
        return path;
    }

    // The window is shown and exposed before the import, and an editor must exist afterwards,
    // because every helper below reaches the view through the editor area.
    void open(HostWindow& window, WorkspaceController& controller, const QImage& picture) {
        window.resize(1280, 820);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(importAndWait(controller, {save(picture, QStringLiteral("yard.png"))}));
        QVERIFY(window.mainView()->editorArea()->editor());
    }

    // Tools are found only by their exact tooltip; the first match is clicked, and when none
    // matches the test fails with the tip in its message.
    static void chooseTool(HostWindow& window, const QString& tip) {
        for (QToolButton* button : window.mainView()->toolBar()->findChildren<QToolButton*>()) {
            if (button->toolTip() == tip) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no tool button ") + tip));
    }

    static EditorView* editor(HostWindow& window) { return window.mainView()->editorArea()->editor(); }
    // Maps picture coordinates through the editor's current transform, rounded to whole screen
    // pixels.
    static QPoint screenAt(HostWindow& window, Point p) {
        return editor(window)->viewTransform().toScreen(p).toPoint();
    }
    // A hidden pill reads as empty, so a test can wait on isEmpty for the pill's timer to take it
    // away.
    static QString pillText(HostWindow& window) {
        const StatusPill* pill = window.mainView()->editorArea()->statusPill();
        return pill->isVisible() ? pill->text() : QString();
    }

    // Drags from the rectangle's top-left corner to its bottom-right one.
    static void dragBox(HostWindow& window, const QRectF& box) {
        dragBox(window, {box.left(), box.top()}, {box.right(), box.bottom()});
    }
    // Press, four moves at quarter steps, then release: from screen (0, 0) to (400, 200) the moves
    // pass (100, 50), (200, 100), (300, 150) and (400, 200).
    static void dragBox(HostWindow& window, Point from, Point to) {
        EditorView* view = editor(window);
        const QPoint a = screenAt(window, from);
        const QPoint z = screenAt(window, to);
        QTest::mousePress(view, Qt::LeftButton, {}, a);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(view, a + (z - a) * i / 4);
        QTest::mouseRelease(view, Qt::LeftButton, {}, z);
    }

private Q_SLOTS:
    // Runs once before all tests, so the folder repair below happens before any test needs the
    // model.
    void initTestCase() {
        // The settings store and the model cache of a test, not of the user.
        QStandardPaths::setTestModeEnabled(true);
        // With the test cache emptied, the AI engine cannot reuse an earlier run's cached model
        // and must find it in the assets folder, or fail when it is hidden.
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
        // Keeps the engines' debug output out of the test log.
        QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.engines.debug=false"));
        // An earlier run stopped half way: its hidden copy comes back, or goes where the build has
        // put the model back already.
        if (QDir(hiddenModelFolder()).exists()) {
            // Both folders present means the build has restored the model already, so the hidden
            // copy is dropped instead of renamed over it.
            if (QDir(modelFolder()).exists())
                QDir(hiddenModelFolder()).removeRecursively();
            else
                QDir().rename(hiddenModelFolder(), modelFolder());
        }
        QVERIFY2(QDir(modelFolder()).exists(), "the build puts the test model beside this program");
    }

    // Runs after every test, passed or failed, so a test that hid the model cannot leave the next
    // test without it.
    void cleanup() {
        if (QDir(hiddenModelFolder()).exists())
            QVERIFY(QDir().rename(hiddenModelFolder(), modelFolder()));
    }

    // The picture is a single colour, so the outline checked below comes from the test model's
    // answer, not from any edge in the picture.
    void aiWandOutlinesOneSelectedSlot() {
        WorkspaceController controller;
        HostWindow window(controller);
        open(window, controller, testing::plainRegion(1280, 720, QRect(0, 0, 1280, 720), QColor(96, 98, 102)));
        chooseTool(window, QStringLiteral("魔棒 / AI 点选识别"));
        QCOMPARE(controller.tool(), tools::wand);
        QVERIFY(controller.aiWand());

        QSignalSpy changed(&controller, &WorkspaceController::documentChanged);
        QTest::mouseClick(editor(window), Qt::LeftButton, {}, screenAt(window, {640, 360}));
        QCOMPARE(pillText(window), kAiBusy);
        // Up to a minute, because the first use loads the model.
        QVERIFY(changed.wait(60000));
        const QList<Slot>& slots = controller.activeImage()->slots;
        QCOMPARE(slots.size(), 1);
        QCOMPARE(slots[0].label, QStringLiteral("SOLT 1"));
        QCOMPARE(controller.selectedSlotId(), slots[0].id);
        // The test model's middle disc: 40 pixels at the AI input scale 0.8.
        QVERIFY(slots[0].points.size() >= 8);
        // Every point lies within 5 pixels of radius 50 around the click: 40 / 0.8 = 50.
        for (const Point& p : slots[0].points)
            QVERIFY(std::abs(std::hypot(p.x - 640, p.y - 360) - 50) < 5);
        QTRY_VERIFY(pillText(window).isEmpty());
    }

    // Slots from one box are numbered in list order from SOLT 1 and none is selected, unlike the
    // wand's single slot.
    void regionToolAddsSlotsUnselected() {
        WorkspaceController controller;
        HostWindow window(controller);
        open(window, controller, testing::plainRegion(1280, 720, QRect(0, 0, 1280, 720), QColor(96, 98, 102)));
        chooseTool(window, QStringLiteral("框选批量识别 (AI)"));
        QCOMPARE(controller.tool(), tools::region);

        QSignalSpy changed(&controller, &WorkspaceController::documentChanged);
        // A box of 600 × 250 picture pixels over the uniform picture.
        dragBox(window, {300, 200}, {900, 450});
        QCOMPARE(pillText(window), QStringLiteral("AI 批量识别中…（首次需加载模型，区域越大越慢）"));
        QVERIFY(changed.wait(60000));
        const QList<Slot>& slots = controller.activeImage()->slots;
        QVERIFY2(slots.size() >= 2, qPrintable(QString::number(slots.size())));
        for (qsizetype i = 0; i < slots.size(); ++i)
            QCOMPARE(slots[i].label, QStringLiteral("SOLT %1").arg(i + 1));
        QVERIFY(controller.selectedSlotId().isEmpty());
        // Discs in a lattice: rows may imply a few more where a probe found none.
        QVERIFY2(pillText(window).startsWith(QStringLiteral("已识别并添加 %1 个车位").arg(slots.size())),
                 qPrintable(pillText(window)));
    }

    // The folder is hidden before the controller exists; cleanup puts it back afterwards.
    void wandFallsBackWhenTheAiCannotStart() {
        // No model beside the program and no service address: the AI engine fails at once.
        QVERIFY(QDir().rename(modelFolder(), hiddenModelFolder()));
        WorkspaceController controller;
        HostWindow window(controller);
        const QRect region(400, 250, 300, 200);
        // A light rectangle from (400, 250) to (700, 450) on dark ground; the click at (550, 350)
        // is inside it.
        open(window, controller, testing::plainRegion(1280, 720, region, QColor(200, 200, 200)));
        chooseTool(window, QStringLiteral("魔棒 / AI 点选识别"));
        StatusLog log(controller);
        QSignalSpy changed(&controller, &WorkspaceController::documentChanged);
        QTest::mouseClick(editor(window), Qt::LeftButton, {}, screenAt(window, {550, 350}));
        QVERIFY(changed.wait(60000));
        // Exactly two texts: on the first fallback the explanation replaces the short fallback
        // text entirely.
        QCOMPARE(log.shown, (QStringList{kAiBusy, kNoModel}));
        QCOMPARE(controller.activeImage()->slots.size(), 1);
        QCOMPARE(controller.selectedSlotId(), controller.activeImage()->slots[0].id);
        // The explanation outlasts the slot's arrival, long enough to be read, then goes.
        QTest::qWait(3000);
        // Three seconds after the slot arrived the explanation is still up; it then goes within
        // ten more.
        QCOMPARE(pillText(window), kNoModel);
        QTRY_VERIFY_WITH_TIMEOUT(pillText(window).isEmpty(), 10000);

        // Said once per run: the next fallback has the short text.
        log.shown.clear();
        // (450, 300) is still inside the rectangle, so the classic wand finds a second slot.
        QTest::mouseClick(editor(window), Qt::LeftButton, {}, screenAt(window, {450, 300}));
        QVERIFY(changed.wait(60000));
        QCOMPARE(log.shown, (QStringList{kAiBusy, kFallingBack}));

        // A click the classic wand cannot resolve either ends with the AI mode's text.
        log.shown.clear();
        // (100, 100) lies outside the rectangle: three texts follow, busy, fallback and the
        // found-nothing text, and no slot is added.
        QTest::mouseClick(editor(window), Qt::LeftButton, {}, screenAt(window, {100, 100}));  // 80 % ground
        QTRY_COMPARE_WITH_TIMEOUT(log.shown.size(), 3, 60000);
        QCOMPARE(log.shown.last(), QStringLiteral("未识别到合适区域：请点在车位/货场内部，或关闭 AI 改用传统魔棒"));
        QCOMPARE(controller.activeImage()->slots.size(), 2);
    }

    // The stored service address leads to a proxy that lacks a model file: the engine's start
    // fails with the server's answer in its text, and the click falls back to the classic wand.
    void wandFallsBackWhenTheProxyLacksAFile() {
        QVERIFY(QDir().rename(modelFolder(), hiddenModelFolder()));
        testing::LoopbackHttpServer server;
        QVERIFY(server.listen());
        const QString proxy = QStringLiteral("/api/model-proxy/Xenova/slimsam-77-uniform/resolve/main/");
        // The proxy path serves the hidden model's files, except the one encoder file, which is
        // answered 404.
        server.serveFolder(proxy, hiddenModelFolder() + QStringLiteral("/Xenova/slimsam-77-uniform"));
        server.serve(proxy + QStringLiteral("onnx/vision_encoder_quantized.onnx"), {404, "missing", "text/plain"});
        QSettings().setValue(QStringLiteral("api_base_url"), server.baseUrl() + QStringLiteral("/"));
        // The guard removes the stored address when the test returns, including on a failed check,
        // so later tests see no service address.
        const auto forget = qScopeGuard([] { QSettings().remove(QStringLiteral("api_base_url")); });

        WorkspaceController controller;
        HostWindow window(controller);
        const QRect region(400, 250, 300, 200);
        open(window, controller, testing::plainRegion(1280, 720, region, QColor(200, 200, 200)));
        chooseTool(window, QStringLiteral("魔棒 / AI 点选识别"));
        StatusLog log(controller);
        QSignalSpy changed(&controller, &WorkspaceController::documentChanged);
        // The engine's warning about the 404 is expected; QTest fails the test if no matching
        // warning is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("HTTP 404.*vision_encoder_quantized")));
        QTest::mouseClick(editor(window), Qt::LeftButton, {}, screenAt(window, {550, 350}));
        QVERIFY(changed.wait(60000));
        // The pill names the host taken from the stored address.
        QCOMPARE(
            log.shown,
            (QStringList{kAiBusy,
                         QStringLiteral(
                             "无法从 127.0.0.1 加载 AI 模型，已使用传统魔棒。请检查网络，或在「AI 模型」中导入模型")}));
        QCOMPARE(controller.activeImage()->slots.size(), 1);
        QVERIFY(server.requests().contains(proxy + QStringLiteral("onnx/vision_encoder_quantized.onnx")));
        // The failed start leaves the AI channel not started rather than running.
        QCOMPARE(controller.ai().channel().state(), EngineClient::State::NotStarted);
    }

    void regionFallsBackToTheClassicGrid() {
        QVERIFY(QDir().rename(modelFolder(), hiddenModelFolder()));
        WorkspaceController controller;
        HostWindow window(controller);
        // The default painted yard; its empty row box holds enough bays for the classic grid to
        // find at least seven.
        const testing::PaintedYard yard = testing::paintedYard({});
        open(window, controller, yard.picture);
        chooseTool(window, QStringLiteral("框选批量识别 (AI)"));
        StatusLog log(controller);
        QSignalSpy changed(&controller, &WorkspaceController::documentChanged);
        dragBox(window, yard.emptyRowBox);
        QVERIFY(changed.wait(60000));
        const QList<Slot>& slots = controller.activeImage()->slots;
        QVERIFY2(slots.size() >= 7, qPrintable(QString::number(slots.size())));
        // The notice stays at the head of each later text: first with the grid's busy line, then
        // with the grid's count.
        QCOMPARE(log.shown, (QStringList{QStringLiteral("AI 批量识别中…（首次需加载模型，区域越大越慢）"),
                                         kNoModel + QStringLiteral("\n正在识别区域…"),
                                         kNoModel + QStringLiteral("\n已识别并添加 %1 个车位").arg(slots.size())}));
        // Slots added from a box are never selected.
        QVERIFY(controller.selectedSlotId().isEmpty());
    }

    void withoutAiTheRegionToolStartsNoAiEngine() {
        WorkspaceController controller;
        HostWindow window(controller);
        const testing::PaintedYard yard = testing::paintedYard({1920, 1080, testing::yellowPaint(), 6, 0.0375, 5});
        open(window, controller, yard.picture);
        // AI off on the tool bar's switch, shown with the wand.
        chooseTool(window, QStringLiteral("魔棒 / AI 点选识别"));
        auto* toggle = window.mainView()->toolBar()->aiToggle();
        QVERIFY(toggle && toggle->isVisible());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!controller.aiWand());
        // The AI switch set with the wand also governs the region tool.
        chooseTool(window, QStringLiteral("框选批量识别 (AI)"));

        StatusLog log(controller);
        QSignalSpy changed(&controller, &WorkspaceController::documentChanged);
        dragBox(window, yard.emptyRowBox);
        QVERIFY(changed.wait(60000));
        const qsizetype found = controller.activeImage()->slots.size();
        QVERIFY2(found >= 7, qPrintable(QString::number(found)));
        // Only two texts, and no AI busy text: with AI off the classic grid is asked at once.
        QCOMPARE(log.shown,
                 (QStringList{QStringLiteral("正在识别区域…"), QStringLiteral("已识别并添加 %1 个车位").arg(found)}));

        // Bare asphalt: nothing added, and the classic grid's found-nothing text.
        log.shown.clear();
        dragBox(window, yard.bareBox);
        // Waits for busy and result, since nothing is added and documentChanged cannot be waited
        // on.
        QTRY_COMPARE_WITH_TIMEOUT(log.shown.size(), 2, 60000);
        QCOMPARE(log.shown.last(), QStringLiteral("框内未识别到车位，可调整魔棒容差后重试"));
        QCOMPARE(controller.activeImage()->slots.size(), found);

        // Neither box started the AI engine, and it has no live workers.
        QCOMPARE(controller.ai().channel().state(), EngineClient::State::NotStarted);
        QCOMPARE(controller.ai().channel().liveWorkers(), 0);
    }

    // A box over a whole yard with parked trucks, AI off: every bay becomes a slot, those under
    // trucks inferred from their rows and said so, numbered row by row.
    void classicBoxOverAYardWithTrucks() {
        WorkspaceController controller;
        HostWindow window(controller);
        const testing::GeneratedYard yard = testing::generatedYard(9);
        open(window, controller, yard.picture);
        chooseTool(window, QStringLiteral("魔棒 / AI 点选识别"));
        QTest::mouseClick(window.mainView()->toolBar()->aiToggle(), Qt::LeftButton);
        chooseTool(window, QStringLiteral("框选批量识别 (AI)"));
        StatusLog log(controller);
        QSignalSpy changed(&controller, &WorkspaceController::documentChanged);
        dragBox(window, yard.yardBoxes[0]);
        QVERIFY(changed.wait(60000));
        const QList<Slot>& slots = controller.activeImage()->slots;
        QList<Polygon> polygons;
        for (const Slot& slot : slots)
            polygons.append(slot.points);
        // The score compares the slots found inside the first yard box with the generated yard's
        // known bays.
        const testing::YardScore score = testing::scoreBox(yard, yard.yardBoxes[0], polygons);
        QCOMPARE(score.emptyFound, score.emptyBays);
        QCOMPARE(score.occupiedFound, score.occupiedBays);
        QVERIFY(score.occupiedBays > 0);
        QCOMPARE(score.extras, 0);
        // Every row's slots are numbered in row order.
        QCOMPARE(score.rowsInOrder, score.rows);
        // The inferred count in the message equals the bays under trucks.
        QCOMPARE(
            log.shown.last(),
            QStringLiteral("已识别并添加 %1 个车位（其中 %2 个按行推算）").arg(slots.size()).arg(score.occupiedBays));
        // The last slot's number equals the total count, so numbering has no gaps.
        QCOMPARE(slots.last().label, QStringLiteral("SOLT %1").arg(slots.size()));
    }
};

// QTEST_MAIN makes the application object that the windows and widgets need.
QTEST_MAIN(TestRecognitionWindow)
#include "test_recognition_window.moc"
