/*
 * Drives the main HostWindow through real widgets: each slot builds a WorkspaceController and a
 * HostWindow over it, shows the window, waits until it is exposed, then acts with simulated mouse
 * input or direct controller calls and checks both the widgets and the controller. Pictures are
 * written with writePicture into one temporary folder owned by the test object, then imported
 * either through importAndWait or through the view's replaceable file chooser. The slots cover
 * window size and frame, tool bar and export buttons, the image queue (selection, counts,
 * thumbnails, close button, scrolling), tool and wand options, the busy pill, dragging and
 * maximising by the header, the about dialog and closing. One slot applies the real theme for a
 * saved picture of the queue column and restores the plain look afterwards.
 */
#include "editor/editor_view.h"
#include "host/about_dialog.h"
#include "host/host_window.h"
#include "host/window_controls.h"
#include "support/imports.h"
#include "support/picture_files.h"
#include "ui/editor_area.h"
#include "ui/main_view.h"
#include "ui/panels/image_queue_panel.h"
#include "ui/status_pill.h"
#include "ui/theme.h"
#include "ui/tool_bar.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tarmelo;

namespace {

// A point on the header's own background, right of the title block.
QPoint emptyHeaderPoint(QWidget* header) {
    // Scans mid-height from a third of the width in steps of 4 and takes the first point with no
    // child widget, so a press lands on the header itself; returns a null point if every step is
    // covered, which callers reject.
    for (int x = header->width() / 3; x < header->width(); x += 4) {
        const QPoint p(x, header->height() / 2);
        if (!header->childAt(p))
            return p;
    }
    return {};
}

}  // namespace

// m_dir lives as long as the test object, so every slot writes its pictures into the same folder.
class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void opensCentredWithItsMinimum() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window opens at 1280x820, centred on a 1920x1080 rectangle, so this check assumes a
        // screen of that size.
        QCOMPARE(window.size(), QSize(1280, 820));
        QCOMPARE(window.minimumSize(), QSize(960, 640));
        QCOMPARE(window.geometry().center(), QRect(0, 0, 1920, 1080).center());
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window.windowTitle(), QStringLiteral("Tarmelo"));
        // Asking for 500x300 is clamped to the 960x640 minimum.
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

        // Before any import the empty state shows, tools and the current export are disabled and
        // the batch export reads 0.
        QVERIFY(view->editorArea()->emptyState()->isVisible());
        QVERIFY(!bar->toolButton(tools::select)->isEnabled());
        QVERIFY(!view->exportCurrentButton()->isEnabled());
        QCOMPARE(view->exportBatchButton()->text(), QStringLiteral("批量导出 (0)"));
        QVERIFY(!view->exportBatchButton()->isEnabled());

        const QDir dir(m_dir.path());
        const QStringList files{writePicture(dir, "a.png", 320, 200), writePicture(dir, "b.jpg", 320, 200),
                                writePicture(dir, "c.webp", 320, 200)};
        // The chooser hook replaces the file dialog; clicking the empty state opens it, and the
        // controller imports all three files and reports 3 through importFinished.
        view->setFileChooser([&](QWidget*) { return files; });
        QSignalSpy imported(&controller, &WorkspaceController::importFinished);
        QTest::mouseClick(view->editorArea()->emptyState(), Qt::LeftButton);
        QVERIFY(imported.wait(10000));
        QCOMPARE(imported.first().first().toInt(), 3);

        QVERIFY(!view->editorArea()->emptyState()->isVisible());
        QVERIFY(bar->toolButton(tools::select)->isEnabled());
        // After import the select tool is both enabled and checked.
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

        // When the environment variable names a file, the window picture is saved there.
        if (qEnvironmentVariableIsSet("TARMELO_SCREENSHOT"))
            window.grab().save(qEnvironmentVariable("TARMELO_SCREENSHOT"));
    }

    void queueClickSwitchesTheImage() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QDir dir(m_dir.path());
        QVERIFY(importAndWait(controller,
                              {writePicture(dir, "first.png", 320, 200), writePicture(dir, "second.png", 200, 320)}));
        const QString first = controller.images()[0].id, second = controller.images()[1].id;
        // A selected layer lets the test see that a click on the active row keeps it while
        // switching images clears it.
        controller.selectLayer(QStringLiteral("layer"));

        auto* list = window.mainView()->findChild<QListWidget*>(QStringLiteral("queueList"));
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        // Clicks the centre of a row's rectangle, given in viewport coordinates.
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
        // QTRY waits for the editor to refit; a scale equal to fitView for the 200x320 picture at
        // the editor's size shows the second picture is displayed.
        QTRY_COMPARE(editor->viewTransform().scale, fitView(QSizeF(editor->size()), 200, 320).scale);
        click(0);
        QCOMPARE(controller.activeId(), first);
    }

    void queueEntriesShowTheirCountAndState() {
        // The real look for the saved picture of the column; the other tests keep the plain one.
        const QPalette plainPalette = QApplication::palette();
        const QString plainSheet = qApp->styleSheet();
        // The guard restores stylesheet and palette on any exit, including a failing QVERIFY that
        // returns early.
        const auto restore = qScopeGuard([&] {
            qApp->setStyleSheet(plainSheet);
            QApplication::setPalette(plainPalette);
        });
        applyTheme(*qApp);
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* panel = window.mainView()->findChild<ImageQueuePanel*>();
        QVERIFY(panel);
        auto* badge = panel->findChild<QLabel*>(QStringLiteral("badge"));
        auto* hint = panel->findChild<QLabel*>(QStringLiteral("hintBox"));
        QVERIFY(badge && hint);
        QCOMPARE(badge->text(), QStringLiteral("0"));
        QVERIFY(hint->isVisible());
        // With no images the hint replaces the list and the badge reads 0.
        QCOMPARE(hint->text(), QStringLiteral("还没有图片\n点击上方按钮批量导入货场截图"));
        QVERIFY(!panel->list()->isVisible());

        const QDir dir(m_dir.path());
        QVERIFY(importAndWait(controller,
                              {writePicture(dir, "yard.png", 320, 200),
                               writePicture(dir, "a_very_long_cargo_yard_screenshot_name_from_the_game.png", 200, 320),
                               writePicture(dir, "wide.png", 900, 120, QColor(40, 90, 140))}));
        QCOMPARE(badge->text(), QStringLiteral("3"));
        QVERIFY(!hint->isVisible());
        QVERIFY(panel->list()->isVisible());

        // Every image counts, annotated or not; the entry follows its first slot.
        const auto state = [panel](int row) {
            // The accessible text holds the file name and a state: "未标注" without slots, otherwise
            // the slot count.
            return panel->list()->item(row)->data(Qt::AccessibleTextRole).toString();
        };
        QCOMPARE(state(0), QStringLiteral("yard.png 未标注"));
        controller.changeSlots(controller.images()[0].id, [](QList<Slot> s) {
            return s << Slot{newId(), QStringLiteral("SOLT 1"), {{0, 0}, {10, 0}, {10, 10}}, {}};
        });
        QCOMPARE(state(0), QStringLiteral("yard.png 1 个车位"));
        // right(3) checks only the state, since the long file name comes first.
        QCOMPARE(state(1).right(3), QStringLiteral("未标注"));
        QCOMPARE(badge->text(), QStringLiteral("3"));

        // The thumbnail is made once per image, off the UI thread, and kept across rebuilds; the
        // entry shows the empty box until then.
        const auto thumbnailOf = [panel](int row) {
            return panel->list()->item(row)->data(Qt::DecorationRole).value<QPixmap>();
        };
        // The empty box colour marks the placeholder; QTRY waits until the wide picture's
        // thumbnail arrives, whose sampled pixel then matches the picture's fill colour.
        const QRgb emptyBox = qRgb(0x0b, 0x0f, 0x17);
        QTRY_VERIFY(thumbnailOf(2).toImage().pixel(32, 24) != emptyBox);
        QCOMPARE(thumbnailOf(2).toImage().pixel(32, 24), qRgb(40, 90, 140));
        // Switching the active image rebuilds entries, yet entry 0 keeps the same cacheKey, so its
        // 64x48 thumbnail is reused, not redrawn.
        const qint64 thumbnail = thumbnailOf(0).cacheKey();
        controller.setActiveImage(controller.images()[2].id);
        QCOMPARE(panel->list()->item(0)->data(Qt::DecorationRole).value<QPixmap>().cacheKey(), thumbnail);
        QCOMPARE(panel->list()->item(0)->data(Qt::DecorationRole).value<QPixmap>().size(), QSize(64, 48));

        QWidget* column = window.mainView()->findChild<QWidget*>(QStringLiteral("leftColumn"));
        QVERIFY(column);
        // The column picture is saved next to the test program.
        const QString shot = QCoreApplication::applicationDirPath() + QStringLiteral("/queue_column.png");
        // With the pointer on the last entry, so the picture shows its close button too.
        QTest::mouseMove(panel->list()->viewport(), panel->list()->visualItemRect(panel->list()->item(2)).center());
        QTRY_VERIFY(panel->closeButton()->isVisible());
        // The column's origin is mapped into window coordinates so grab covers just the column.
        QVERIFY(window.grab(QRect(column->mapTo(&window, QPoint()), column->size())).save(shot));
    }

    void queueCloseButtonRemovesWithoutActivating() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* panel = window.mainView()->findChild<ImageQueuePanel*>();
        QVERIFY(panel);
        const QDir dir(m_dir.path());
        QVERIFY(
            importAndWait(controller, {writePicture(dir, "one.png", 320, 200), writePicture(dir, "two.png", 320, 200),
                                       writePicture(dir, "three.png", 320, 200)}));
        const QString first = controller.images()[0].id, second = controller.images()[1].id;
        controller.setActiveImage(first);

        QListWidget* list = panel->list();
        QToolButton* close = panel->closeButton();
        // The point near the bottom of the viewport lies off every entry, so the close button must
        // be hidden there.
        QTest::mouseMove(list->viewport(), QPoint(list->viewport()->width() / 2, list->viewport()->height() - 2));
        QTRY_VERIFY(!close->isVisible());
        // Hovering an entry shows the close button in its top-right corner.
        const QRect entry = list->visualItemRect(list->item(1));
        QTest::mouseMove(list->viewport(), entry.center());
        QTRY_VERIFY(close->isVisible());
        // The button sits inside the hovered entry and on its right half.
        QVERIFY(entry.contains(close->geometry()));
        QVERIFY(close->geometry().right() > entry.center().x());

        QSignalSpy switched(&controller, &WorkspaceController::activeImageChanged);
        // Closing row 1 removes "two" without making it active: the first image stays active and
        // selected, no activeImageChanged is sent and the badge drops to 2.
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(controller.images().size(), 2);
        QVERIFY(!controller.image(second));
        QCOMPARE(controller.activeId(), first);
        QCOMPARE(switched.size(), 0);
        QCOMPARE(list->count(), 2);
        QVERIFY(list->item(0)->isSelected());
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("badge"))->text(), QStringLiteral("2"));

        // The button follows the pointer and goes away off the entries.
        QTest::mouseMove(list->viewport(), list->visualItemRect(list->item(0)).center());
        QTRY_VERIFY(close->isVisible());
        QTest::mouseMove(list->viewport(), QPoint(list->viewport()->width() / 2, list->viewport()->height() - 2));
        QTRY_VERIFY(!close->isVisible());
    }

    void queueScrollsInsideItsColumn() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* panel = window.mainView()->findChild<ImageQueuePanel*>();
        QWidget* column = window.mainView()->findChild<QWidget*>(QStringLiteral("leftColumn"));
        QVERIFY(panel && column);
        const int columnHeight = column->height();
        QStringList files;
        const QDir dir(m_dir.path());
        // Fourteen entries overflow the list, yet the column and window keep their sizes and the
        // list scrolls instead.
        for (int i = 0; i < 14; ++i)
            files << writePicture(dir, QStringLiteral("many%1.png").arg(i), 160, 100);
        QVERIFY(importAndWait(controller, files));
        QCOMPARE(panel->list()->count(), 14);
        QCOMPARE(column->height(), columnHeight);
        QCOMPARE(window.size(), QSize(1280, 820));
        QVERIFY(panel->list()->verticalScrollBar()->maximum() > 0);
        // The last entry is reachable by scrolling and still answers a click.
        panel->list()->scrollToItem(panel->list()->item(13));
        const QRect last = panel->list()->visualItemRect(panel->list()->item(13));
        QVERIFY(panel->list()->viewport()->rect().contains(last));
        QTest::mouseClick(panel->list()->viewport(), Qt::LeftButton, {}, last.center());
        QCOMPARE(controller.activeId(), controller.images()[13].id);
    }

    void toolButtonsAndWandOptions() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(importAndWait(controller, {writePicture(QDir(m_dir.path()), "t.png", 100, 80)}));

        ToolBar* bar = window.mainView()->toolBar();
        QCOMPARE(bar->toolButton(tools::rect)->toolTip(), QStringLiteral("绘制矩形"));
        QCOMPARE(bar->toolButton(tools::ellipse)->toolTip(), QStringLiteral("绘制椭圆 / 圆"));
        // A second click on the checked wand leaves it the tool rather than toggling it off.
        QTest::mouseClick(bar->toolButton(tools::wand), Qt::LeftButton);
        QCOMPARE(controller.tool(), tools::wand);
        QVERIFY(bar->toolButton(tools::wand)->isChecked());
        QVERIFY(!bar->toolButton(tools::select)->isChecked());
        QTest::mouseClick(bar->toolButton(tools::wand), Qt::LeftButton);  // stays the tool
        QVERIFY(bar->toolButton(tools::wand)->isChecked());

        auto* toggle = bar->aiToggle();
        QVERIFY(toggle && toggle->isVisible());
        QCOMPARE(toggle->text(), QStringLiteral("AI 智能识别 开"));
        // The AI toggle starts on; turning it off shows the wand strip's slider.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(controller.aiWand(), false);
        QCOMPARE(toggle->text(), QStringLiteral("AI 智能识别 关"));
        QVERIFY(bar->wandStrip()->findChild<QSlider*>()->isVisible());

        // The toggle belongs to the wand, so switching to pan hides it.
        controller.setTool(tools::pan);
        QVERIFY(!toggle->isVisible());

        controller.setBusy(QStringLiteral("正在识别区域…"));
        StatusPill* pill = window.mainView()->editorArea()->statusPill();
        QVERIFY(pill->isVisible());
        QCOMPARE(pill->text(), QStringLiteral("正在识别区域…"));
        // Mouse events pass through the pill to the widgets beneath it.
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
        // The title label is excluded from the drag region, so a double-click there leaves the
        // window as it was.
        QTest::mouseDClick(title, Qt::LeftButton);
        QVERIFY(!window.isMaximized());

        const QPoint empty = emptyHeaderPoint(header);
        QVERIFY(!empty.isNull());
        // A double-click on bare header maximises; the button's tooltip then reads "还原".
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
        // The empty point is recomputed because the maximised header has another width.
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
        // The window follows the pointer by the same 60, 40 it travelled.
        QTRY_COMPARE(window.pos(), start + QPoint(60, 40));

        // A right-button press on the header does nothing.
        const QPoint before = window.pos();
        // Only the left button drags; a right press and release leave the position alone.
        QTest::mousePress(header, Qt::RightButton, {}, empty);
        QTest::mouseRelease(header, Qt::RightButton, {}, empty);
        QCOMPARE(window.pos(), before);
    }

    // A press alone never moves the window: only travel past the platform's drag distance with the
    // button held does, after which the window follows the pointer from where the press caught it.
    void headerMovesOnlyPastTheDragDistance_data() {
        // With a distance of 10 the short rows travel (9, 0) and (5, -4) and do not move, while
        // (0, 10) at the distance does.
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
            // After the move starts the window keeps following: another 5, 3 of travel moves it by
            // 5, 3.
            end = start + travel + QPoint(5, 3);
            QTest::mouseMove(header, pointerAt(grab + travel + QPoint(5, 3)));
            QTRY_COMPARE(window.pos(), end);
        }
        // Released where the pointer really is on screen, which equals grab plus the window's
        // total movement.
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

        // A click inside the panel keeps the dialog open; one at (5, 5) on the dialog outside the
        // panel closes it, as does the close button.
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
        // The close button hides the window directly, with no confirmation in between.
        QTest::mouseClick(window.windowControls()->closeButton(), Qt::LeftButton);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
