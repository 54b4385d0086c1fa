// Undo, project files, drop and paste driven through the real window: its keys, its header
// buttons and Qt's own drop events.
#include "editor/editor_view.h"
#include "host/about_dialog.h"
#include "host/host_window.h"
#include "support/imports.h"
#include "support/picture_files.h"
#include "ui/editor_area.h"
#include "ui/main_view.h"
#include "ui/panels/slot_list_panel.h"
#include "ui/panels/slot_list_view.h"
#include "ui/panels/slot_row_delegate.h"
#include "ui/project_bar.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

using namespace tarmelo;

namespace {

Slot boxAt(double x, double y, const QString& label) {
    return Slot{newId(), label, {{x, y}, {x + 120, y}, {x + 120, y + 80}, {x, y + 80}}, {}};
}

}  // namespace

class TestWindowHistory : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString picture(const QString& name, int w = 640, int h = 360, QColor color = QColor(90, 90, 90)) {
        return writePicture(QDir(m_dir.path()), name, w, h, color);
    }

    // A shown, active window with one screenshot holding two slots.
    void open(HostWindow& window, WorkspaceController& controller) {
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(importAndWait(controller, {picture(QStringLiteral("yard.png"))}));
        controller.changeSlots(controller.activeId(), [](QList<Slot> s) {
            return s << boxAt(100, 100, QStringLiteral("SOLT 1")) << boxAt(300, 100, QStringLiteral("SOLT 2"));
        });
        controller.endUndoRun();
    }

    static EditorView* editorOf(HostWindow& window) { return window.mainView()->editorArea()->editor(); }

private Q_SLOTS:
    // A whole drag is one step; Ctrl+Z undoes it, Ctrl+Shift+Z and Ctrl+Y redo it, and the header's
    // buttons name the step they would take.
    void dragIsOneStepAndTheKeysUndoIt() {
        WorkspaceController controller;
        HostWindow window(controller);
        open(window, controller);
        EditorView* editor = editorOf(window);
        QVERIFY(editor);
        const Slot before = controller.activeImage()->slots[0];
        const int steps = controller.undoStack()->count();

        // Inside the slot, away from its label and corners: the press takes the body.
        const QPoint from = editor->viewTransform().toScreen({120, 165}).toPoint();
        QTest::mousePress(editor, Qt::LeftButton, {}, from);
        QCOMPARE(dragKind(editor->dragState().value()), QStringLiteral("body"));
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(editor, from + QPoint(10 * i, 4 * i));
        QTest::mouseRelease(editor, Qt::LeftButton, {}, from + QPoint(60, 24));
        const Slot moved = controller.activeImage()->slots[0];
        QVERIFY(moved.points[0].x > before.points[0].x);
        QCOMPARE(controller.undoStack()->count(), steps + 1);

        ProjectBar* bar = window.mainView()->projectBar();
        QCOMPARE(bar->undoButton()->toolTip(), QStringLiteral("撤销：编辑车位 (Ctrl+Z)"));
        QVERIFY(bar->nameLabel()->text().endsWith(QStringLiteral(" •")));

        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(controller.activeImage()->slots[0] == before);
        QCOMPARE(bar->redoButton()->toolTip(), QStringLiteral("重做：编辑车位 (Ctrl+Shift+Z)"));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(controller.activeImage()->slots[0] == moved);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(controller.activeImage()->slots[0] == moved);

        // The header's buttons do the same.
        QTest::mouseClick(bar->undoButton(), Qt::LeftButton);
        QVERIFY(controller.activeImage()->slots[0] == before);
        QTest::mouseClick(bar->redoButton(), Qt::LeftButton);
        QVERIFY(controller.activeImage()->slots[0] == moved);
    }

    // A dialog over the window keeps the document behind it out of the keys' reach: Delete typed
    // while the about dialog has the focus leaves the selected slot, Ctrl+Z undoes nothing.
    void keysDoNotReachTheDocumentBehindADialog() {
        WorkspaceController controller;
        HostWindow window(controller);
        open(window, controller);
        controller.selectSlotOnly(controller.activeImage()->slots[0].id);
        const int steps = controller.undoStack()->index();
        QTest::mouseClick(window.mainView()->findChild<QPushButton*>(QStringLiteral("footerButton")), Qt::LeftButton);
        AboutDialog* about = window.aboutDialog();
        QVERIFY(about->isVisible());
        about->closeButton()->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == about->closeButton(); }, 5000));

        QTest::keyClick(about->closeButton(), Qt::Key_Delete);
        QTest::keyClick(about->closeButton(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(controller.activeImage()->slots.size(), 2);
        QCOMPARE(controller.undoStack()->index(), steps);

        QTest::mouseClick(about->closeButton(), Qt::LeftButton);
        QVERIFY(!about->isVisible());
        // Back on the canvas, which takes the focus since it is in the Tab chain, Delete works again.
        editorOf(window)->setFocus();
        QTest::keyClick(editorOf(window), Qt::Key_Delete);
        QCOMPARE(controller.activeImage()->slots.size(), 1);
    }

    // Ctrl+Z typed in a text field undoes the typing in that field; the document keeps its last step.
    void ctrlZInATextFieldEditsTheField() {
        WorkspaceController controller;
        HostWindow window(controller);
        open(window, controller);
        controller.changeSlots(controller.activeId(),
                               [](QList<Slot> s) { return s << boxAt(100, 220, QStringLiteral("SOLT 3")); });

        SlotListView* list = window.mainView()->slotListPanel()->view();
        const QRect row = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, SlotRowDelegate::labelRect(row).center());
        auto* field = qobject_cast<QLineEdit*>(list->indexWidget(list->model()->index(0, 0)));
        QVERIFY(field);
        field->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 5000));
        field->end(false);
        QTest::keyClicks(field, QStringLiteral("A"));
        QCOMPARE(controller.activeImage()->slots[0].label, QStringLiteral("SOLT 1A"));

        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("SOLT 1"));
        QCOMPARE(controller.activeImage()->slots.size(), 3);  // the added slot stays
        QCOMPARE(controller.activeImage()->slots[0].label, QStringLiteral("SOLT 1"));
        // Ctrl+Y is no redo key of a text field, and does not reach the document either.
        QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(controller.activeImage()->slots.size(), 3);
    }

    // Ctrl+S asks where to save the first time, then saves in place; the header shows the name and
    // whether anything is unsaved. Ctrl+O opens a project.
    void saveAndOpenKeys() {
        WorkspaceController controller;
        HostWindow window(controller);
        open(window, controller);
        ProjectBar* bar = window.mainView()->projectBar();
        const QString file = m_dir.filePath(QStringLiteral("周五车队"));
        int asked = 0;
        bar->setSaveChooser([&](QWidget*) {
            ++asked;
            return file;
        });
        QCOMPARE(bar->nameLabel()->text(), QStringLiteral("未命名项目 •"));

        QSignalSpy saved(&window.project(), &ProjectKeeper::saved);
        QTest::keyClick(editorOf(window), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.first().first().toString(), file + QStringLiteral(".tarmelo"));
        QCOMPARE(bar->nameLabel()->text(), QStringLiteral("周五车队"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tarmelo"));

        controller.removeSlot(controller.activeImage()->slots[0].id);
        QCOMPARE(bar->nameLabel()->text(), QStringLiteral("周五车队 •"));
        QTest::keyClick(editorOf(window), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(saved.wait(20000));
        QCOMPARE(asked, 1);
        QCOMPARE(bar->nameLabel()->text(), QStringLiteral("周五车队"));
        // Undoing past the save is unsaved again.
        controller.undo();
        QCOMPARE(bar->nameLabel()->text(), QStringLiteral("周五车队 •"));

        WorkspaceController other;
        HostWindow second(other);
        second.show();
        QVERIFY(QTest::qWaitForWindowActive(&second));
        second.mainView()->projectBar()->setOpenChooser([&](QWidget*) { return file + QStringLiteral(".tarmelo"); });
        QSignalSpy opened(&second.project(), &ProjectKeeper::opened);
        QTest::keyClick(&second, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(opened.wait(20000));
        QCOMPARE(other.activeImage()->slots.size(), 1);
        QCOMPARE(second.mainView()->projectBar()->nameLabel()->text(), QStringLiteral("周五车队"));
    }

    // Pictures and a folder of them dropped on the window are imported like chosen files; a
    // project file dropped opens; pictures dropped on the layers panel become layers.
    void dropsThroughQtsOwnEvents() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QDir folder(m_dir.filePath(QStringLiteral("shots")));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        writePicture(folder, QStringLiteral("b.png"), 80, 60);
        writePicture(folder, QStringLiteral("a.jpg"), 80, 60);
        QFile notes(folder.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
        notes.close();

        // As a drag arrives: it enters the window, which takes it, then drops.
        const auto dropOn = [](QWidget* target, const QList<QUrl>& urls, QPoint at) {
            QMimeData mime;
            mime.setUrls(urls);
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &dropped);
            QVERIFY(dropped.isAccepted());
        };
        const auto drop = [&](const QList<QUrl>& urls, QPoint at) { dropOn(&window, urls, at); };
        const QPoint centre = window.rect().center();

        QSignalSpy imported(&controller, &WorkspaceController::importFinished);
        drop({QUrl::fromLocalFile(picture(QStringLiteral("single.png"), 80, 60)), QUrl::fromLocalFile(folder.path())},
             centre);
        QVERIFY(imported.wait(10000));
        QStringList names;
        for (const ImageDocument& doc : controller.images())
            names << doc.fileName;
        QCOMPARE(names, QStringList({"single.png", "a.jpg", "b.png"}));
        QVERIFY(!controller.statusMessage().has_value());  // the folder's text file was never offered

        // The layers panel lives in the left column under this name.
        auto* layers = new QWidget(window.mainView()->findChild<QWidget*>(QStringLiteral("leftColumn")));
        layers->setObjectName(QStringLiteral("layersPanel"));
        layers->setGeometry(0, 0, 200, 200);
        layers->show();
        QSignalSpy added(&controller, &WorkspaceController::layersAdded);
        drop({QUrl::fromLocalFile(picture(QStringLiteral("icon.png"), 20, 20))},
             layers->mapTo(&window, QPoint(100, 100)));
        QVERIFY(added.wait(10000));
        QCOMPARE(controller.activeImage()->overlays.size(), 1);
        QCOMPARE(controller.images().size(), 3);

        const QString project = m_dir.filePath(QStringLiteral("dropped.tarmelo"));
        QSignalSpy saved(&window.project(), &ProjectKeeper::saved);
        window.project().saveAs(project);
        QVERIFY(saved.wait(20000));
        WorkspaceController other;
        HostWindow second(other);
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QSignalSpy opened(&second.project(), &ProjectKeeper::opened);
        dropOn(&second, {QUrl::fromLocalFile(project), QUrl::fromLocalFile(picture(QStringLiteral("not.png")))},
               centre);
        QVERIFY(opened.wait(20000));
        QCOMPARE(other.images().size(), 3);
    }

    // Ctrl+V with a picture on the clipboard imports it as a screenshot named after the time.
    void pasteImportsThePicture() {
        WorkspaceController controller;
        HostWindow window(controller);
        open(window, controller);
        QImage pasted(200, 120, QImage::Format_RGB32);
        pasted.fill(QColor(30, 160, 90));
        QGuiApplication::clipboard()->setImage(pasted);
        QSignalSpy imported(&controller, &WorkspaceController::importFinished);
        QTest::keyClick(editorOf(window), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(imported.wait(10000));
        QCOMPARE(controller.images().size(), 2);
        const ImageDocument& doc = controller.images().last();
        QVERIFY2(QRegularExpression(QStringLiteral("^粘贴 \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.png$"))
                     .match(doc.fileName)
                     .hasMatch(),
                 qPrintable(doc.fileName));
        QCOMPARE(doc.bitmap.convertToFormat(QImage::Format_RGB32), pasted);
        QCOMPARE(controller.undoStack()->undoText(), QStringLiteral("导入图片"));
    }
};

QTEST_MAIN(TestWindowHistory)
#include "test_window_history.moc"
