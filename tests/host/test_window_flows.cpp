// The recognition and export actions driven through the real window, with the real engines.
#include "core/blobs_and_pictures.h"
#include "editor/editor_view.h"
#include "engines/synthetic_pictures.h"
#include "host/host_services.h"
#include "host/host_window.h"
#include "render/export_flow.h"
#include "support/imports.h"
#include "ui/editor_area.h"
#include "ui/main_view.h"
#include "ui/tool_bar.h"
#include "workspace/workspace_controller.h"

#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarmelo;

// Drives the window's recognition and export actions end to end with the real engines. Each test
// builds its own WorkspaceController and HostWindow, writes screenshots into the temporary folder,
// and imports them through open. It then clicks buttons or the editor, or types keys, and waits on
// controller signals for the asynchronous work to end. The export tests replace the controller's
// save step, either with a lambda or with the host's save service under a stubbed dialog. That
// lets the saved name, the bytes, or the failure be checked without a real dialog.
class TestWindowFlows : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns the full path inside the test's temporary folder, so the result can go straight into
    // open or addLayersFromFiles.
    QString save(const QImage& picture, const QString& name) {
        const QString path = m_dir.filePath(name);
        picture.save(path);
        return path;
    }

    // A shown window with the given screenshots imported.
    void open(HostWindow& window, WorkspaceController& controller, const QStringList& files) {
        // A QVERIFY that fails inside this helper only returns from the helper; the failure is
        // recorded, but the calling test keeps running.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(importAndWait(controller, files));
    }

private Q_SLOTS:
    void detectButtonAddsLabelledSlots() {
        WorkspaceController controller;
        HostWindow window(controller);
        open(window, controller, {save(testing::yardScreenshot(1280, 720), QStringLiteral("yard.png"))});

        // Found by object name inside the tool bar; the text check below makes sure it is the
        // recognition button.
        auto* detect = window.mainView()->toolBar()->findChild<QPushButton*>(QStringLiteral("primaryButton"));
        QCOMPARE(detect->text(), QStringLiteral("自动识别货场"));
        QSignalSpy changed(&controller, &WorkspaceController::documentChanged);
        QTest::mouseClick(detect, Qt::LeftButton);
        // The status message is already set when the click returns, before recognition finishes,
        // so it is read before waiting.
        QCOMPARE(controller.statusMessage().value_or(QString()), QStringLiteral("正在加载识别引擎并分析货场轮廓…"));
        // Recognition runs asynchronously; documentChanged marks the moment its slots are written
        // into the active image.
        QVERIFY(changed.wait(20000));
        const QList<Slot>& slots = controller.activeImage()->slots;
        QVERIFY(!slots.isEmpty());
        QCOMPARE(slots[0].label, QStringLiteral("SOLT 1"));
        QVERIFY(slots[0].points.size() >= 4);
        // Once detection ends, no status message remains and no slot is selected, unlike the wand
        // test below, which selects its new slot.
        QVERIFY(!controller.statusMessage().has_value());
        QVERIFY(controller.selectedSlotId().isEmpty());
    }

    void classicWandAddsOneSelectedSlot() {
        WorkspaceController controller;
        HostWindow window(controller);
        // The region spans x 400 to 700 and y 250 to 450, so image point (550, 350) is its centre.
        const QRect region(400, 250, 300, 200);
        open(window, controller,
             {save(testing::plainRegion(1280, 720, region, QColor(200, 200, 200)), QStringLiteral("plain.png"))});
        controller.setTool(tools::wand);
        // Chooses the non-AI wand, whose status text "正在识别区域…" is checked below.
        controller.setAiWand(false);

        EditorView* editor = window.mainView()->editorArea()->editor();
        QVERIFY(editor);
        // Image coordinates go through the editor's current view transform, so the click lands
        // inside the region whatever the zoom or offset.
        const QPointF inside = editor->viewTransform().toScreen({550, 350});
        QSignalSpy changed(&controller, &WorkspaceController::documentChanged);
        QTest::mouseClick(editor, Qt::LeftButton, {}, inside.toPoint());
        QCOMPARE(controller.statusMessage().value_or(QString()), QStringLiteral("正在识别区域…"));
        QVERIFY(changed.wait(20000));
        QCOMPARE(controller.activeImage()->slots.size(), 1);
        const Slot& slot = controller.activeImage()->slots[0];
        QCOMPARE(slot.label, QStringLiteral("SOLT 1"));
        QCOMPARE(controller.selectedSlotId(), slot.id);
        // QTRY because the status message may clear only after documentChanged has been seen.
        QTRY_VERIFY(!controller.statusMessage().has_value());
    }

    void deleteKeyRemovesTheLayerAndItsBytes() {
        WorkspaceController controller;
        HostWindow window(controller);
        open(window, controller, {save(testing::texturedBackground(640, 360), QStringLiteral("yard.png"))});
        QSignalSpy added(&controller, &WorkspaceController::layersAdded);
        controller.addLayersFromFiles(
            {save(testing::plainRegion(60, 40, QRect(10, 10, 20, 20), Qt::red), QStringLiteral("logo.png"))});
        // Layers are added asynchronously; layersAdded marks the point at which the overlay and
        // its selection exist.
        QVERIFY(added.wait(10000));
        const Layer layer = controller.activeImage()->overlays.value(0);
        QCOMPARE(controller.selectedLayerId(), layer.id);
        // The layer's source resolves to stored bytes before deletion, so the check at the end
        // shows that Delete removed them too.
        QVERIFY(readSource(layer.src).has_value());

        EditorView* editor = window.mainView()->editorArea()->editor();
        // The key only reaches the editor once the window is active and the editor holds the
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Delete);
        QVERIFY(controller.activeImage()->overlays.isEmpty());
        QVERIFY(controller.selectedLayerId().isEmpty());
        QVERIFY(!readSource(layer.src).has_value());
    }

    void batchButtonCountsUpAndComesBack() {
        WorkspaceController controller;
        QStringList savedNames;
        QByteArray archive;
        // Records the offered name and the bytes, then reports success at once with a path in the
        // temporary folder, so no file dialog appears.
        controller.exportFlow().setSaveFile([&](QByteArray data, QString name, auto done) {
            savedNames << name;
            archive = data;
            done(SaveOutcome::saved(m_dir.filePath(name)));
        });
        HostWindow window(controller);
        const QImage ground = testing::texturedBackground(640, 360);
        open(window, controller, {save(ground, QStringLiteral("一号.png")), save(ground, QStringLiteral("二号.png"))});
        // Each image gets one three-point slot; with both images holding slots, the batch button
        // counts (2).
        for (const ImageDocument& doc : controller.images())
            controller.changeSlots(doc.id, [](QList<Slot> s) {
                return s << Slot{newId(), QStringLiteral("SOLT 1"), {{10, 10}, {90, 10}, {90, 60}}, {}};
            });

        QPushButton* batch = window.mainView()->exportBatchButton();
        QCOMPARE(batch->text(), QStringLiteral("批量导出 (2)"));
        QStringList labels;
        // Keeps each distinct button text in order as progress changes and skips repeats, giving
        // the sequence the button went through.
        connect(&controller, &WorkspaceController::batchProgressChanged, this, [&] {
            if (labels.isEmpty() || labels.last() != batch->text())
                labels << batch->text();
        });
        QTest::mouseClick(batch, Qt::LeftButton);
        // The button is disabled straight after the click, while the batch runs, and is enabled
        // again once its label returns.
        QVERIFY(!batch->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(batch->text(), QStringLiteral("批量导出 (2)"), 20000);
        QVERIFY(batch->isEnabled());
        // One progress label per finished image: 0/2, then 1/2, then 2/2.
        QCOMPARE(labels.mid(0, 3), (QStringList{QStringLiteral("导出中 0/2"), QStringLiteral("导出中 1/2"),
                                                QStringLiteral("导出中 2/2")}));
        QCOMPARE(savedNames, QStringList{QStringLiteral("ORVA_LOGISTICS_CONVOY_#39_车位图.zip")});
        // The bytes start with a ZIP local file header signature.
        QVERIFY(archive.startsWith("PK\x03\x04"));
    }

    void exportsNameTheWrittenFile() {
        // Through the host's real save service, with the dialog answering for the user.
        WorkspaceController controller;
        // Scheduled jobs are dropped, so nothing that runs later through this scheduler can clear
        // a message before it is compared.
        controller.setScheduler([](int, std::function<void()>) {});  // messages stay to be read
        HostServices host;
        QString chosen;  // empty: the dialog was closed
        // The stub returns whatever chosen holds at the moment of the call, so each export below
        // sets chosen before clicking.
        host.setSaveDialog([&](const QString&, const QString&) { return chosen; });
        controller.exportFlow().setSaveFile(saveFileThrough(host));
        HostWindow window(controller);
        const QImage ground = testing::texturedBackground(320, 200);
        open(window, controller, {save(ground, QStringLiteral("一号.png")), save(ground, QStringLiteral("二号.png"))});
        for (const ImageDocument& doc : controller.images())
            controller.changeSlots(doc.id, [](QList<Slot> s) {
                return s << Slot{newId(), QStringLiteral("SOLT 1"), {{10, 10}, {90, 10}, {90, 60}}, {}};
            });
        QStringList shown;
        // Collects every non-empty status message in order, so a run can be checked to have shown
        // only its progress message.
        connect(&controller, &WorkspaceController::statusMessageChanged, this, [&] {
            if (const auto text = controller.statusMessage())
                shown << *text;
        });
        QSignalSpy currentEnded(&controller.exportFlow(), &ExportFlow::currentFinished);
        QPushButton* current = window.mainView()->exportCurrentButton();

        // The name the user chose, not the one offered, and not the folder.
        chosen = m_dir.filePath(QStringLiteral("我的地图.png"));
        // The message must name the file the dialog returned.
        QTest::mouseClick(current, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(controller.statusMessage().value_or(QString()), QStringLiteral("已导出 我的地图.png"),
                                  20000);
        QVERIFY(QFileInfo(chosen).size() > 0);

        chosen = m_dir.filePath(QStringLiteral("活动.zip"));
        // For the batch, the message also counts the two images exported into the chosen archive.
        QTest::mouseClick(window.mainView()->exportBatchButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(controller.statusMessage().value_or(QString()),
                                  QStringLiteral("已导出 活动.zip（2 张图）"), 20000);
        QVERIFY(QFileInfo(chosen).size() > 0);

        // A closed dialog says nothing.
        chosen.clear();
        shown.clear();
        // Cleared here so this closed-dialog run makes the count 1, and the failed write below
        // makes it 2.
        currentEnded.clear();
        QTest::mouseClick(current, Qt::LeftButton);
        QVERIFY(currentEnded.wait(20000));
        // The progress message appears, then the run ends with no message at all.
        QCOMPARE(shown, QStringList{QStringLiteral("正在导出当前图片…")});
        QVERIFY(!controller.statusMessage().has_value());

        // A failed write keeps its alert and claims nothing.
        chosen = m_dir.filePath(QStringLiteral("no-such-folder/map.png"));
        shown.clear();
        QSignalSpy alert(&controller, &WorkspaceController::alertRequested);
        QTest::mouseClick(current, Qt::LeftButton);
        QVERIFY(alert.wait(20000));
        // The alert carries the "保存文件出错: " prefix followed by the reason from the failed write.
        QVERIFY(alert.first().first().toString().startsWith(QStringLiteral("保存文件出错: ")));
        // QTRY because the alert can arrive before the export flow reports that the run has
        // finished.
        QTRY_COMPARE_WITH_TIMEOUT(currentEnded.size(), 2, 20000);
        QCOMPARE(shown, QStringList{QStringLiteral("正在导出当前图片…")});
        QVERIFY(!controller.statusMessage().has_value());
    }

    void saveErrorShowsAnAlert() {
        WorkspaceController controller;
        controller.exportFlow().setSaveFile(
            [](QByteArray, QString, auto done) { done(SaveOutcome::failed(QStringLiteral("磁盘已满"))); });
        HostWindow window(controller);
        open(window, controller, {save(testing::texturedBackground(320, 200), QStringLiteral("a.png"))});
        QSignalSpy alert(&controller, &WorkspaceController::alertRequested);
        QTest::mouseClick(window.mainView()->exportCurrentButton(), Qt::LeftButton);
        QVERIFY(alert.wait(20000));
        QCOMPARE(alert.first().first().toString(), QStringLiteral("保存文件出错: 磁盘已满"));
        // QTRY because the status message clears only after the alert has been raised.
        QTRY_VERIFY(!controller.statusMessage().has_value());
    }
};

QTEST_MAIN(TestWindowFlows)
#include "test_window_flows.moc"
