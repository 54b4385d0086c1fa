#include "editor/editor_view.h"
#include "host/about_dialog.h"
#include "host/host_window.h"
#include "host/window_controls.h"
#include "support/picture_files.h"
#include "workspace/editor_area.h"
#include "workspace/main_view.h"
#include "workspace/status_pill.h"
#include "workspace/tool_bar.h"
#include "workspace/workspace_controller.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tarmelo;

namespace {

// A point on the header's own background, right of the title block.
QPoint emptyHeaderPoint(QWidget* header) {
    for (int x = header->width() / 3; x < header->width(); x += 4) {
        const QPoint p(x, header->height() / 2);
        if (!header->childAt(p))
            return p;
    }
    return {};
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void opensCentredWithItsMinimum() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(1280, 820));
        QCOMPARE(window.minimumSize(), QSize(960, 640));
        QCOMPARE(window.geometry().center(), QRect(0, 0, 1920, 1080).center());
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window.windowTitle(), QStringLiteral("Tarmelo"));
        window.resize(500, 300);
        QVERIFY(window.width() >= 960 && window.height() >= 640);
    }

    void importEnablesTheToolBarAndCountsAnnotatedImages() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MainView* view = window.mainView();
        ToolBar* bar = view->toolBar();

        QVERIFY(view->editorArea()->emptyState()->isVisible());
        QVERIFY(!bar->toolButton(tools::select)->isEnabled());
        QVERIFY(!view->exportCurrentButton()->isEnabled());
        QCOMPARE(view->exportBatchButton()->text(), QStringLiteral("批量导出 (0)"));
        QVERIFY(!view->exportBatchButton()->isEnabled());

        const QDir dir(m_dir.path());
        const QStringList files{writePicture(dir, "a.png", 320, 200), writePicture(dir, "b.jpg", 320, 200),
                                writePicture(dir, "c.webp", 320, 200)};
        view->setFileChooser([&](QWidget*) { return files; });
        QSignalSpy imported(&controller, &WorkspaceController::importFinished);
        QTest::mouseClick(view->editorArea()->emptyState(), Qt::LeftButton);
        QVERIFY(imported.wait(10000));
        QCOMPARE(imported.first().first().toInt(), 3);

        QVERIFY(!view->editorArea()->emptyState()->isVisible());
        QVERIFY(bar->toolButton(tools::select)->isEnabled());
        QVERIFY(bar->toolButton(tools::select)->isChecked());
        QVERIFY(view->exportCurrentButton()->isEnabled());
        QCOMPARE(view->exportBatchButton()->text(), QStringLiteral("批量导出 (0)"));

        // Layers alone do not count; slots do.
        controller.changeOverlays(controller.images()[1].id, [](QList<Layer> l) { return l << Layer{}; });
        QCOMPARE(view->exportBatchButton()->text(), QStringLiteral("批量导出 (0)"));
        QVERIFY(!view->exportBatchButton()->isEnabled());
        controller.changeSlots(controller.activeId(), [](QList<Slot> s) {
            return s << Slot{newId(), QStringLiteral("SOLT 1"), {{0, 0}, {10, 0}, {10, 10}}, {}};
        });
        QCOMPARE(view->exportBatchButton()->text(), QStringLiteral("批量导出 (1)"));
        QVERIFY(view->exportBatchButton()->isEnabled());

        if (qEnvironmentVariableIsSet("TARMELO_SCREENSHOT"))
            window.grab().save(qEnvironmentVariable("TARMELO_SCREENSHOT"));
    }

    void queueClickSwitchesTheImage() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QDir dir(m_dir.path());
        QSignalSpy imported(&controller, &WorkspaceController::importFinished);
        controller.importImages({writePicture(dir, "first.png", 320, 200), writePicture(dir, "second.png", 200, 320)});
        QVERIFY(imported.wait(10000));
        const QString first = controller.images()[0].id, second = controller.images()[1].id;
        controller.selectLayer(QStringLiteral("layer"));

        auto* list = window.mainView()->findChild<QListWidget*>(QStringLiteral("queueList"));
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        const auto click = [list](int row) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        };
        QSignalSpy switched(&controller, &WorkspaceController::activeImageChanged);
        click(0);  // already active: nothing changes
        QCOMPARE(switched.size(), 0);
        QCOMPARE(controller.selectedLayerId(), QStringLiteral("layer"));
        click(1);
        QCOMPARE(switched.size(), 1);
        QCOMPARE(controller.activeId(), second);
        QVERIFY(controller.selectedLayerId().isEmpty());
        QVERIFY(list->item(1)->isSelected());
        QVERIFY(!list->item(0)->isSelected());
        // The editor shows the second picture: it fits a taller picture into the same area.
        EditorView* editor = window.mainView()->editorArea()->editor();
        QVERIFY(editor);
        QTRY_COMPARE(editor->viewTransform().scale, fitView(QSizeF(editor->size()), 200, 320).scale);
        click(0);
        QCOMPARE(controller.activeId(), first);
    }

    void toolButtonsAndWandOptions() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy imported(&controller, &WorkspaceController::importFinished);
        controller.importImages({writePicture(QDir(m_dir.path()), "t.png", 100, 80)});
        QVERIFY(imported.wait(10000));

        ToolBar* bar = window.mainView()->toolBar();
        QCOMPARE(bar->toolButton(tools::rect)->toolTip(), QStringLiteral("绘制矩形"));
        QCOMPARE(bar->toolButton(tools::ellipse)->toolTip(), QStringLiteral("绘制椭圆 / 圆"));
        QTest::mouseClick(bar->toolButton(tools::wand), Qt::LeftButton);
        QCOMPARE(controller.tool(), tools::wand);
        QVERIFY(bar->toolButton(tools::wand)->isChecked());
        QVERIFY(!bar->toolButton(tools::select)->isChecked());
        QTest::mouseClick(bar->toolButton(tools::wand), Qt::LeftButton);  // stays the tool
        QVERIFY(bar->toolButton(tools::wand)->isChecked());

        auto* toggle = bar->findChild<QPushButton*>(QStringLiteral("aiToggle"));
        QVERIFY(toggle && toggle->isVisible());
        QCOMPARE(toggle->text(), QStringLiteral("AI 智能识别 开"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(controller.aiWand(), false);
        QCOMPARE(toggle->text(), QStringLiteral("AI 智能识别 关"));
        QVERIFY(bar->findChild<QSlider*>()->isVisible());

        controller.setTool(tools::pan);
        QVERIFY(!toggle->isVisible());

        controller.setBusy(QStringLiteral("正在识别区域…"));
        StatusPill* pill = window.mainView()->editorArea()->statusPill();
        QVERIFY(pill->isVisible());
        QCOMPARE(pill->text(), QStringLiteral("正在识别区域…"));
        QVERIFY(pill->testAttribute(Qt::WA_TransparentForMouseEvents));
        controller.setBusy(std::nullopt);
        QVERIFY(!pill->isVisible());
    }

    void headerDoubleClickMaximises() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* header = window.mainView()->header();
        QToolButton* maximize = window.windowControls()->maximizeButton();
        QCOMPARE(maximize->toolTip(), QStringLiteral("最大化"));

        // The title text does not act as a drag region.
        auto* title = header->findChild<QLabel*>(QStringLiteral("appTitle"));
        QTest::mouseDClick(title, Qt::LeftButton);
        QVERIFY(!window.isMaximized());

        const QPoint empty = emptyHeaderPoint(header);
        QVERIFY(!empty.isNull());
        QTest::mouseDClick(header, Qt::LeftButton, {}, empty);
        QTRY_VERIFY(window.isMaximized());
        QCOMPARE(maximize->toolTip(), QStringLiteral("还原"));
        QTest::mouseClick(maximize, Qt::LeftButton);
        QTRY_VERIFY(!window.isMaximized());
        QCOMPARE(maximize->toolTip(), QStringLiteral("最大化"));

        // The double-click toggles both ways.
        const int doubleClickGap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
        QTest::qWait(doubleClickGap);
        QTest::mouseDClick(header, Qt::LeftButton, {}, empty);
        QTRY_VERIFY(window.isMaximized());
        QTest::qWait(doubleClickGap);
        QTest::mouseDClick(header, Qt::LeftButton, {}, emptyHeaderPoint(header));
        QTRY_VERIFY(!window.isMaximized());
        QCOMPARE(maximize->toolTip(), QStringLiteral("最大化"));

        // Pressing the header's background moves the window with the pointer (by hand where the
        // platform has no move loop, as here).
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        const QPoint start = window.pos();
        QTest::mousePress(header, Qt::LeftButton, {}, empty);
        QTest::mouseMove(header, empty + QPoint(60, 40));
        QTest::mouseRelease(header, Qt::LeftButton, {}, empty + QPoint(60, 40));
        QTRY_COMPARE(window.pos(), start + QPoint(60, 40));

        // A right-button press on the header does nothing.
        const QPoint before = window.pos();
        QTest::mousePress(header, Qt::RightButton, {}, empty);
        QTest::mouseRelease(header, Qt::RightButton, {}, empty);
        QCOMPARE(window.pos(), before);
    }

    // A press alone never moves the window: only travel past the platform's drag distance with the
    // button held does, after which the window follows the pointer from where the press caught it.
    void headerMovesOnlyPastTheDragDistance_data() {
        const int distance = QGuiApplication::styleHints()->startDragDistance();
        QTest::addColumn<QPoint>("travel");
        QTest::addColumn<bool>("moves");
        QTest::newRow("press and release") << QPoint(0, 0) << false;
        QTest::newRow("short of the distance") << QPoint(distance - 1, 0) << false;
        QTest::newRow("short, on both axes") << QPoint(distance / 2, -(distance / 2 - 1)) << false;
        QTest::newRow("at the distance") << QPoint(0, distance) << true;
        QTest::newRow("far, up and left") << QPoint(-70, -30) << true;
    }

    void headerMovesOnlyPastTheDragDistance() {
        QFETCH(QPoint, travel);
        QFETCH(bool, moves);
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* header = window.mainView()->header();
        const QPoint empty = emptyHeaderPoint(header);
        QVERIFY(!empty.isNull());
        const QPoint start = window.pos();
        // Where a pointer at this screen point meets the header, wherever the window is by now.
        const QPoint grab = header->mapToGlobal(empty);
        auto pointerAt = [&](const QPoint& global) { return header->mapFromGlobal(global); };

        QTest::mousePress(header, Qt::LeftButton, {}, empty);
        QTest::mouseMove(header, pointerAt(grab + travel));
        QTRY_COMPARE(window.pos(), moves ? start + travel : start);
        QPoint end = start;
        if (moves) {
            end = start + travel + QPoint(5, 3);
            QTest::mouseMove(header, pointerAt(grab + travel + QPoint(5, 3)));
            QTRY_COMPARE(window.pos(), end);
        }
        QTest::mouseRelease(header, Qt::LeftButton, {}, pointerAt(grab + end - start));
        QVERIFY(!window.isMaximized());

        // After the release the pointer passes over the header freely.
        QTest::mouseMove(header, empty + QPoint(40, 0));
        QCOMPARE(window.pos(), end);
    }

    void aboutClosesOutsideThePanelOnly() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* about = window.mainView()->findChild<QPushButton*>(QStringLiteral("footerButton"));
        QCOMPARE(about->text(), QStringLiteral("关于"));
        QTest::mouseClick(about, Qt::LeftButton);
        AboutDialog* dialog = window.aboutDialog();
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("versionPill"))->text() == QStringLiteral("版本 v1.0.0"));

        QTest::mouseClick(dialog->panel(), Qt::LeftButton, {}, dialog->panel()->rect().center());
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!dialog->isVisible());

        QTest::mouseClick(about, Qt::LeftButton);
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    }

    void closingEndsWithoutAsking() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.windowControls()->closeButton(), Qt::LeftButton);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
