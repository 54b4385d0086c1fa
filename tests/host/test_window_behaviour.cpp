// The real window as a desktop program's user meets it: controls stay where the pointer found them
// while what it clicked takes effect (map icons added as layers, a shape's style panel coming and
// going), and every stop of the Tab chain shows where the keyboard is.
#include "host/host_window.h"
#include "model/document.h"
#include "support/imports.h"
#include "support/picture_files.h"
#include "ui/editor_area.h"
#include "ui/focus_ring.h"
#include "ui/main_view.h"
#include "ui/panels/image_queue_delegate.h"
#include "ui/panels/image_queue_panel.h"
#include "ui/panels/layers_panel.h"
#include "ui/panels/map_settings_panel.h"
#include "ui/panels/shape_style_panel.h"
#include "ui/theme.h"
#include "ui/tool_bar.h"
#include "workspace/icon_presets.h"
#include "workspace/workspace_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

using namespace tarmelo;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where every visible control under `root` sits in the window.
QHash<QWidget*, QRect> controlsIn(QWidget* root) {
    QHash<QWidget*, QRect> at;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
                             || qobject_cast<QComboBox*>(w) || qobject_cast<QSlider*>(w);
        if (control && w->isVisible())
            at.insert(w, inWindow(w));
    }
    return at;
}

// Every control in `before` is still visible at its place, and the topmost thing at its centre.
void verifyUnmoved(const QHash<QWidget*, QRect>& before, const QString& after, bool sizeToo = true) {
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QWidget* w = it.key();
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        QVERIFY2(w->isVisible(), qPrintable(name + " hidden after " + after));
        QVERIFY2(sizeToo ? inWindow(w) == it.value() : inWindow(w).topLeft() == it.value().topLeft(),
                 qPrintable(name + " moved from " + rectText(it.value()) + " to " + rectText(inWindow(w)) + " after "
                            + after));
    }
}

QImage shot(QWidget& window) {
    settle();
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int difference(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

}  // namespace

class TestWindowBehaviour : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { applyTheme(*qApp); }

    void nothingMovesUnderThePointer_data() {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("960x640") << QSize(960, 640);
        QTest::newRow("1280x820") << QSize(1280, 820);
    }

    void nothingMovesUnderThePointer() {
        QFETCH(QSize, windowSize);
        WorkspaceController controller;
        HostWindow window(controller);
        window.resize(windowSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(importAndWait(controller, {writePicture(QDir(m_dir.path()), "yard.png", 1280, 720)}));
        settle();
        MainView* view = window.mainView();

        // Seven map icons clicked in a row: each click lands on the icon it aimed at.
        LayersPanel* layers = view->layersPanel();
        QVERIFY(layers->presetButtons().size() >= 7);
        const QHash<QWidget*, QRect> strip = controlsIn(layers->iconStrip());
        QVERIFY(strip.contains(layers->presetButtons().first()));
        for (int i = 0; i < 7; ++i) {
            QToolButton* preset = layers->presetButtons()[i];
            QTest::mouseClick(preset, Qt::LeftButton);
            settle();
            QCOMPARE(controller.activeImage()->overlays.size(), qsizetype(i + 1));
            verifyUnmoved(strip, QStringLiteral("adding layer %1").arg(i + 1));
            QCOMPARE(window.childAt(window.mapFromGlobal(preset->mapToGlobal(preset->rect().center()))), preset);
        }

        // A selected shape brings its style panel without moving or covering the map settings'
        // head, where the event name is typed.
        auto* name = view->mapSettingsPanel()->findChild<QLineEdit*>(QStringLiteral("activityName"));
        QVERIFY(name && name->isVisible());
        const QHash<QWidget*, QRect> settings = controlsIn(view->mapSettingsPanel());
        const QString imageId = controller.activeImage()->id;
        Shape rect;
        rect.id = newId();
        rect.kind = QStringLiteral("rect");
        rect.width = rect.height = 100;
        Shape line = rect;
        line.id = newId();
        line.kind = QStringLiteral("line");
        controller.changeShapes(imageId, [&](const QList<Shape>& shapes) { return shapes + QList<Shape>{rect, line}; });
        // A line first: it has no fill rows, and a rectangle chosen next must not move its controls.
        controller.selectShape(line.id);
        settle();
        QVERIFY(view->shapeStylePanel()->isVisible());
        verifyUnmoved(settings, QStringLiteral("selecting a line"));
        const QHash<QWidget*, QRect> lineControls = controlsIn(view->shapeStylePanel());
        controller.selectShape(rect.id);
        settle();
        verifyUnmoved(settings, QStringLiteral("selecting a rectangle"));
        verifyUnmoved(lineControls, QStringLiteral("choosing a rectangle after a line"));
        QCOMPARE(window.childAt(window.mapFromGlobal(name->mapToGlobal(name->rect().center()))), name);
        QVERIFY(view->rect().contains(inWindow(view->shapeCard())));

        controller.selectShape(QString());
        settle();
        QVERIFY(!view->shapeCard()->isVisible());
        verifyUnmoved(settings, QStringLiteral("deselecting"));
    }

    // Tab from the start of the window around to it again: every stop draws the ring round itself,
    // visibly, and the stops run through the window's parts in reading order.
    void everyTabStopShowsWhereTheKeyboardIs() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.resize(1280, 820);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(importAndWait(controller, {writePicture(QDir(m_dir.path()), "yard.png", 1280, 720)}));
        settle();
        MainView* view = window.mainView();
        const QList<QWidget*> parts{view->header(),     view->leftColumn(),  view->toolBar(),
                                    view->editorArea(), view->rightColumn(), view->footer()};
        const auto partOf = [&](QWidget* w) {
            for (qsizetype i = 0; i < parts.size(); ++i)
                if (parts[i] == w || parts[i]->isAncestorOf(w))
                    return int(i);
            return -1;
        };

        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        QTest::keyClick(&window, Qt::Key_Tab);
        QWidget* first = QApplication::focusWidget();
        QVERIFY(first);
        QList<QWidget*> seen;
        int part = 0;
        for (QWidget* stop = first; stop && (seen.isEmpty() || stop != first); stop = QApplication::focusWidget()) {
            QVERIFY2(!seen.contains(stop), "the chain runs in a loop that misses its start");
            seen << stop;
            QVERIFY2(seen.size() < 300, "no end to the Tab chain");
            const QString name = QStringLiteral("stop %1 (%2 %3)")
                                     .arg(seen.size())
                                     .arg(QString::fromLatin1(stop->metaObject()->className()), stop->objectName());
            QVERIFY2(stop->isVisible() && stop->window() == &window, qPrintable(name));

            const int here = partOf(stop);
            QVERIFY2(here >= part, qPrintable(name + " is out of reading order"));
            part = here;

            // One ring shows, round this stop and above it; without it the window looks different.
            FocusRing* ring = nullptr;
            for (FocusRing* r : window.findChildren<FocusRing*>())
                if (r->isVisible())
                    ring = r;
            QVERIFY2(ring && ring->field() == stop, qPrintable(name + " shows no ring"));
            const QRect around =
                inWindow(stop).adjusted(-FocusRing::kWidth, -FocusRing::kWidth, FocusRing::kWidth, FocusRing::kWidth);
            QCOMPARE(inWindow(ring), around);
            const QImage with = shot(window);
            ring->hide();
            const QImage without = shot(window);
            ring->show();
            int marked = 0;
            for (int x = around.left(); x <= around.right(); ++x)
                for (int y : {around.top(), around.bottom()})
                    if (with.rect().contains(x, y) && difference(with.pixelColor(x, y), without.pixelColor(x, y)) > 24)
                        ++marked;
            QVERIFY2(marked >= around.width() / 2,
                     qPrintable(name + QStringLiteral(" ring barely shows: %1 px").arg(marked)));

            QTest::keyClick(stop, Qt::Key_Tab);
        }
        QVERIFY(seen.size() > 10);

        // A tool button is chosen by the keyboard alone.
        QToolButton* polygon = view->toolBar()->toolButton(tools::polygon);
        QVERIFY(seen.contains(polygon));
        polygon->setFocus(Qt::TabFocusReason);
        QTest::keyClick(polygon, Qt::Key_Space);
        QCOMPARE(controller.tool(), tools::polygon);
    }

    // Files being read show in the queue at once, each on its own row with "正在读取…", and each
    // becomes an ordinary entry as soon as it is read; such a row cannot be opened or removed.
    // The batch stays one undo step.
    void filesBeingReadShowInTheQueue() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QDir dir(m_dir.path());
        const QStringList files{writePicture(dir, "first.png", 640, 360), writePicture(dir, "second.png", 640, 360)};
        QListWidget* list = window.mainView()->findChild<ImageQueuePanel*>()->list();
        QSignalSpy finished(&controller, &WorkspaceController::importFinished);
        controller.importImages(files);
        QCOMPARE(list->count(), 2);
        for (int row = 0; row < 2; ++row) {
            QVERIFY(list->item(row)->data(ImageQueueDelegate::ReadingRole).toBool());
            QCOMPARE(list->item(row)->text(), QFileInfo(files[row]).fileName());
            QVERIFY(!(list->item(row)->flags() & Qt::ItemIsSelectable));
        }
        QVERIFY(list->isVisible());
        QSignalSpy added(&controller, &WorkspaceController::imagesChanged);
        QVERIFY(added.wait(20000));
        QCOMPARE(controller.images().size(), 1);
        QCOMPARE(controller.activeId(), controller.images()[0].id);
        QVERIFY(!list->item(0)->data(ImageQueueDelegate::ReadingRole).toBool());
        QVERIFY(list->item(1)->data(ImageQueueDelegate::ReadingRole).toBool());
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toInt(), 2);
        QCOMPARE(list->count(), 2);
        for (int row = 0; row < 2; ++row)
            QVERIFY(!list->item(row)->data(ImageQueueDelegate::ReadingRole).toBool());
        QVERIFY(controller.readingFiles().isEmpty());
        QCOMPARE(controller.undoStack()->count(), 1);
        QCOMPARE(controller.undoStack()->undoText(), QStringLiteral("导入 2 张图片"));
        controller.undo();
        QCOMPARE(list->count(), 0);
        controller.redo();
        QCOMPARE(list->count(), 2);
    }

    // Pictures of the whole screen with the window on it, for a person to judge, when asked for
    // with TARMELO_SCREENSHOT_DIR (best under run_with_window_manager.sh, where the window
    // manager places the window).
    void screenshots_data() {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("960x640") << QSize(960, 640);
        QTest::newRow("1280x820") << QSize(1280, 820);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    void screenshots() {
        QFETCH(QSize, windowSize);
        const QString folder = qEnvironmentVariable("TARMELO_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("set TARMELO_SCREENSHOT_DIR to take screenshots");
        WorkspaceController controller;
        HostWindow window(controller);
        window.resize(windowSize);
        window.move(0, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QImage yard(1600, 900, QImage::Format_RGB32);
        yard.fill(QColor(58, 62, 66));
        yard.save(m_dir.filePath(QStringLiteral("yard.png")));
        QVERIFY(importAndWait(
            controller, {m_dir.filePath(QStringLiteral("yard.png")), m_dir.filePath(QStringLiteral("yard.png"))}));
        controller.addPresetLayer(iconPresets().first().id);
        controller.setTool(tools::wand);
        QTest::qWait(1500);
        window.mainView()->toolBar()->toolButton(tools::wand)->setFocus(Qt::TabFocusReason);
        QTest::qWait(500);
        const QPixmap screen = window.screen()->grabWindow(0);
        QVERIFY(screen.save(
            QDir(folder).filePath(QStringLiteral("window-%1.png").arg(QString::fromLatin1(QTest::currentDataTag())))));
    }
};

QTEST_MAIN(TestWindowBehaviour)
#include "test_window_behaviour.moc"
