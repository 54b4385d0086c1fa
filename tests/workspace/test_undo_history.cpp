// The undo history through the controller's own operations: each kind of change undone and
// redone gives back the exact records, ids included.
#include "core/sources.h"
#include "engines/synthetic_pictures.h"
#include "support/imports.h"
#include "support/picture_files.h"
#include "workspace/workspace_controller.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

using namespace tarmelo;

namespace {

// A triangular slot 40 wide starting at x; each call makes a fresh id, so two slots made by it are
// never equal.
Slot slotAt(double x, const QString& label) { return Slot{newId(), label, {{x, 10}, {x + 40, 10}, {x + 40, 60}}, {}}; }

// A 30×30 stroked rectangle at (x, 20) with a fresh id.
Shape rectAt(double x) {
    Shape shape;
    shape.id = newId();
    shape.kind = QStringLiteral("rect");
    shape.x = x;
    shape.y = 20;
    shape.width = shape.height = 30;
    shape.strokeColor = QStringLiteral("#ffd23f");
    shape.strokeWidth = 5;
    return shape;
}

// The blob handles named by the queue, with whether their bytes can be read.
QMap<QString, bool> readableBlobs(const WorkspaceController& c) {
    QMap<QString, bool> readable;
    for (const QString& ref : blobsNamedBy(c.state()))
        readable.insert(ref, readSource(ref).has_value());
    return readable;
}

}  // namespace

class TestUndoHistory : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes a plain picture of the given size and colour into the temporary folder and returns
    // its path.
    QString picture(const QString& name, int w, int h, QColor color = QColor(90, 90, 90)) {
        return writePicture(QDir(m_dir.path()), name, w, h, color);
    }

    // Two screenshots, the first active with three slots, a layer from a file and a shape.
    void prepare(WorkspaceController& c) {
        // Shared starting state for several tests; importAndWait blocks until the import has
        // finished.
        QVERIFY(importAndWait(c, {picture("a.png", 320, 200), picture("b.png", 160, 100, Qt::darkGreen)}));
        const QString a = c.activeId();
        c.changeSlots(a, [](QList<Slot> s) {
            return s << slotAt(10, QStringLiteral("SOLT 1")) << slotAt(60, QStringLiteral("SOLT 2"))
                     << slotAt(110, QStringLiteral("SOLT 3"));
        });
        QSignalSpy added(&c, &WorkspaceController::layersAdded);
        // Adding a layer from a file finishes asynchronously, so the test waits for layersAdded
        // before going on.
        c.addLayersFromFiles({picture("logo.png", 40, 20, Qt::red)});
        QVERIFY(added.wait(10000));
        c.changeOverlays(a, [](QList<Layer> l) {
            Layer plain;
            plain.id = newId();
            plain.name = QStringLiteral("plain");
            plain.width = plain.height = 20;
            return l << plain;
        });
        c.changeShapes(a, [](QList<Shape> s) { return s << rectAt(200); });
        // Closes the undo run so none of these setup steps can merge with the change under test.
        c.endUndoRun();
    }

private Q_SLOTS:
    void eachChangeIsOneStepUndoneAndRedoneExactly_data() {
        QTest::addColumn<QString>("change");
        // Each row names one controller operation; the test body performs it, then checks one undo
        // and one redo.
        for (const char* change : {"add slot", "move slot", "rename slot", "remove slot", "clear slots",
                                   "add layer from file", "remove layer", "reorder layer", "patch layer", "add shape",
                                   "patch shape", "remove shape", "delete selection", "settings edit", "import images",
                                   "remove active image", "remove other image", "change the other image"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void eachChangeIsOneStepUndoneAndRedoneExactly() {
        QFETCH(QString, change);
        WorkspaceController c;
        prepare(c);
        const QString a = c.activeId();
        const QString b = c.images()[1].id;
        // Ids are taken before the change; the reference is not used after it.
        const ImageDocument& doc = *c.activeImage();
        const QString slotId = doc.slots[1].id;
        const QString layerId = doc.overlays[0].id;
        const QString shapeId = doc.shapes[0].id;
        // A full copy of the state, compared with the state after undo.
        const WorkspaceState before = c.state();
        const QMap<QString, bool> blobsBefore = readableBlobs(c);
        const int steps = c.undoStack()->count();

        QSignalSpy layers(&c, &WorkspaceController::layersAdded);
        QSignalSpy imports(&c, &WorkspaceController::importFinished);
        if (change == "add slot") {
            c.changeSlots(a, [&](QList<Slot> s) { return s << slotAt(150, c.makeLabel()); });
        } else if (change == "move slot") {
            c.changeSlots(a, [&](QList<Slot> s) {
                for (Point& p : s[1].points)
                    p.x += 7;
                return s;
            });
        } else if (change == "rename slot") {
            c.renameSlot(slotId, QStringLiteral("B 12"));
        } else if (change == "remove slot") {
            c.removeSlot(slotId);
        } else if (change == "clear slots") {
            c.clearSlots();
        } else if (change == "add layer from file") {
            c.addLayersFromFiles({picture("icon.png", 30, 30, Qt::blue)});
            // Layers from files arrive asynchronously, so the test waits before reading the state.
            QVERIFY(layers.wait(10000));
        } else if (change == "remove layer") {
            c.removeLayer(layerId);
        } else if (change == "reorder layer") {
            // Moves the layer one place in the overlay order.
            c.reorderLayer(layerId, +1);
        } else if (change == "patch layer") {
            LayerPatch patch;
            patch.opacity = 0.4;
            patch.strokeWidth = 3;
            c.patchLayer(layerId, patch);
        } else if (change == "add shape") {
            c.changeShapes(a, [](QList<Shape> s) { return s << rectAt(20); });
        } else if (change == "patch shape") {
            ShapePatch patch;
            patch.fillOpacity = 0.5;
            c.patchShape(shapeId, patch);
        } else if (change == "remove shape") {
            c.removeShape(shapeId);
        } else if (change == "delete selection") {
            c.selectLayer(layerId);
            c.deleteSelection();
        } else if (change == "settings edit") {
            MapSettingsPatch patch;
            patch.fillColor = QStringLiteral("#123456");
            patch.activityName = QStringLiteral("周五车队");
            c.updateSettings(patch);
        } else if (change == "import images") {
            c.importImages({picture("c.png", 80, 60), picture("d.png", 80, 60)});
            // Imports finish asynchronously, as with layers.
            QVERIFY(imports.wait(10000));
        } else if (change == "remove active image") {
            c.removeImage(a);
        } else if (change == "remove other image") {
            c.removeImage(b);
        } else if (change == "change the other image") {
            c.changeSlots(b, [](QList<Slot> s) { return s << slotAt(5, QStringLiteral("X")); });
        }
        const WorkspaceState after = c.state();
        const QMap<QString, bool> blobsAfter = readableBlobs(c);
        // Guards against a row that changes nothing, which would make the undo and redo checks
        // pass trivially.
        QVERIFY(documentsDiffer(before, after));
        // Each change is exactly one new undo step, and that step has a name.
        QCOMPARE(c.undoStack()->count(), steps + 1);
        QVERIFY(!c.undoStack()->undoText().isEmpty());

        c.undo();
        // Undo gives back the image records, ids included, and the default settings exactly; every
        // blob named before is readable again.
        QVERIFY(c.images() == before.images);
        QVERIFY(c.state().defaultSettings == before.defaultSettings);
        QCOMPARE(readableBlobs(c), blobsBefore);
        QVERIFY(!blobsBefore.values().contains(false));
        // The image the step changed is shown; the one that was active stays so otherwise.
        QCOMPARE(c.activeId(), change == "change the other image" || change == "remove other image" ? b : a);

        c.redo();
        // Redo gives back exactly the state after the change, with every blob it names readable.
        QVERIFY(c.images() == after.images);
        QVERIFY(c.state().defaultSettings == after.defaultSettings);
        QCOMPARE(readableBlobs(c), blobsAfter);
        QVERIFY(!blobsAfter.values().contains(false));
        // Bytes of what the redo took away again are released, as the removal itself did.
        for (const QString& ref : blobsBefore.keys())
            if (!blobsAfter.contains(ref))
                QVERIFY(!readSource(ref).has_value());
    }

    // One event on three yards: the active image's settings reach every image in one step, the
    // pill says so, and one undo gives each image its own settings back.
    void applyingSettingsToAllIsOneStep() {
        // Three images, each with its own name and colour ("yard 0"/#102030, "yard 1"/#102031,
        // "yard 2"/#102032) in separate closed runs, so the later undo can be seen to restore each
        // image's own settings.
        WorkspaceController c;
        QVERIFY(importAndWait(
            c, {picture("y1.png", 320, 200), picture("y2.png", 320, 200), picture("y3.png", 160, 100, Qt::darkGreen)}));
        for (int i = 0; i < 3; ++i) {
            c.setActiveImage(c.images()[i].id);
            MapSettingsPatch own;
            own.activityName = QStringLiteral("yard %1").arg(i);
            own.fillColor = QStringLiteral("#10203%1").arg(i);
            c.updateSettings(own);
            c.endUndoRun();
        }
        // The middle image is active, so its settings are the ones applied to all.
        c.setActiveImage(c.images()[1].id);
        MapSettingsPatch event;
        event.activityName = QStringLiteral("周五车队 #7");
        event.route = QStringLiteral("C");
        event.routeLabel = QStringLiteral("ROUTE C");
        event.logoImage = QStringLiteral("companies/vur.png");
        event.logoName = QStringLiteral("VUR");
        event.titleFontFamily = QStringLiteral("Inter, sans-serif");
        event.headerColor = QStringLiteral("#123456");
        event.labelSize = 30;
        event.labelFit = false;
        event.bannerAbove = true;
        c.updateSettings(event);
        c.endUndoRun();
        const MapSettings chosen = c.activeImage()->settings;
        const WorkspaceState before = c.state();
        const int steps = c.undoStack()->count();

        c.applySettingsToAll();
        // Applying to every image, and to the default settings, is a single undo step.
        QCOMPARE(c.undoStack()->count(), steps + 1);
        for (const ImageDocument& doc : c.images())
            QVERIFY2(doc.settings == chosen, qPrintable(doc.fileName));
        QVERIFY(c.state().defaultSettings == chosen);
        // The status message counts the images that received the settings, here 3.
        QCOMPARE(c.statusMessage().value_or(QString()), QStringLiteral("已应用到 3 张图片"));

        c.undo();
        QVERIFY(c.images() == before.images);
        QVERIFY(c.state().defaultSettings == before.defaultSettings);
        // Image 0 is back to its own name, not the applied one.
        QCOMPARE(c.images()[0].settings.activityName, QStringLiteral("yard 0"));
        c.redo();
        for (const ImageDocument& doc : c.images())
            QVERIFY(doc.settings == chosen);
    }

    // After an undo, no selection names a record that is gone.
    void undoLeavesNoSelectionOfWhatWent() {
        WorkspaceController c;
        prepare(c);
        const QString a = c.activeId();
        Slot added = slotAt(150, c.makeLabel());
        c.changeSlots(a, [&](QList<Slot> s) { return s << added; });
        c.selectSlot(added.id);
        c.undo();
        // The slot the undo removed is no longer selected.
        QVERIFY(c.selectedSlotId().isEmpty());

        // A selection whose record survives the undo stays.
        const QString shapeId = c.activeImage()->shapes[0].id;
        c.selectShape(shapeId);
        // Renaming a slot and undoing that leaves the shape selection alone, since the shape still
        // exists.
        c.renameSlot(c.activeImage()->slots[0].id, QStringLiteral("Z"));
        c.undo();
        QCOMPARE(c.selectedShapeId(), shapeId);

        // Undoing an import that activated its image leaves no active image and nothing selected.
        WorkspaceController fresh;
        QVERIFY(importAndWait(fresh, {picture("only.png", 50, 50)}));
        // The selected id names no record; undoing the import clears it along with the active
        // image.
        fresh.selectSlot(QStringLiteral("whatever"));
        fresh.undo();
        QVERIFY(fresh.images().isEmpty());
        QVERIFY(fresh.activeId().isEmpty());
        QVERIFY(fresh.selectedSlotId().isEmpty());
        fresh.redo();
        // Redo makes the re-imported image active again.
        QCOMPARE(fresh.activeId(), fresh.images().value(0).id);
    }

    // A run of edits to one setting (a slider pulled, a field typed into) is one step; another
    // field, or the end of the run, starts a new one. A run back to where it began leaves none.
    void runsOfEditsMerge() {
        WorkspaceController c;
        QVERIFY(importAndWait(c, {picture("a.png", 64, 48)}));
        // Closes the import's run so the typing below forms its own step.
        c.endUndoRun();
        const int steps = c.undoStack()->count();
        // Four successive edits of the same field merge into one step, as typing into a field
        // does.
        for (const char* typed : {"O", "OR", "ORV", "ORVA"}) {
            MapSettingsPatch patch;
            patch.activityName = QString::fromLatin1(typed);
            c.updateSettings(patch);
        }
        QCOMPARE(c.undoStack()->count(), steps + 1);
        MapSettingsPatch other;
        other.fillOpacity = 0.3;
        // A different field starts a new step even without endUndoRun.
        c.updateSettings(other);
        QCOMPARE(c.undoStack()->count(), steps + 2);
        c.endUndoRun();
        MapSettingsPatch again;
        again.activityName = QStringLiteral("ORVA 2");
        c.updateSettings(again);
        // The same field again after endUndoRun is a third step.
        QCOMPARE(c.undoStack()->count(), steps + 3);

        // Three undos take both fields back to the values of a default-constructed MapSettings.
        c.undo();
        c.undo();
        c.undo();
        QCOMPARE(c.effectiveSettings().activityName, MapSettings().activityName);
        QCOMPARE(c.effectiveSettings().fillOpacity, MapSettings().fillOpacity);

        // List changes merge only within a drag, never on their own however quickly they follow.
        const int before = c.undoStack()->index();
        const QString a = c.activeId();
        c.changeSlots(a, [](QList<Slot> s) { return s << slotAt(0, QStringLiteral("1")); });
        c.changeSlots(a, [](QList<Slot> s) { return s << slotAt(50, QStringLiteral("2")); });
        // Two list changes in a row stay two separate steps.
        QCOMPARE(c.undoStack()->index(), before + 2);

        // A slider pulled away and back again: nothing to undo.
        c.endUndoRun();
        const int count = c.undoStack()->count();
        // Starting at the default opacity, the run goes 0.6, 0.7 and back to the default, so the
        // net change is nothing and no step is added.
        for (double opacity : {0.6, 0.7, MapSettings().fillOpacity}) {
            MapSettingsPatch patch;
            patch.fillOpacity = opacity;
            c.updateSettings(patch);
        }
        QCOMPARE(c.undoStack()->count(), count);
    }

    // A recognition result that lands on an image the user has left is one step of its own;
    // undoing it takes the slots off that image and shows it.
    void undoOfARecognitionOnAnImageNoLongerActive() {
        WorkspaceController c;
        const QString yard = m_dir.filePath(QStringLiteral("yard.png"));
        QVERIFY(testing::yardScreenshot(640, 360).save(yard));
        QVERIFY(importAndWait(c, {yard, picture("other.png", 64, 48)}));
        const QString yardId = c.activeId();
        const QString otherId = c.images()[1].id;
        QSignalSpy changed(&c, &WorkspaceController::documentChanged);
        // The active image is switched right after starting detection, so the result lands on an
        // image that is no longer active.
        c.autoDetect();
        c.setActiveImage(otherId);
        c.selectSlot(QStringLiteral("elsewhere"));
        // documentChanged carries the changed image's id as its first argument.
        QVERIFY(changed.wait(30000));
        QCOMPARE(changed.last().first().toString(), yardId);
        QVERIFY(!c.image(yardId)->slots.isEmpty());
        QCOMPARE(c.activeId(), otherId);
        QCOMPARE(c.undoStack()->undoText(), QStringLiteral("自动识别货场"));

        c.undo();
        QVERIFY(c.image(yardId)->slots.isEmpty());
        // Undo takes the detected slots off the yard image, makes it active again and clears the
        // selection of an id that names nothing.
        QCOMPARE(c.activeId(), yardId);
        QVERIFY(c.selectedSlotId().isEmpty());
        c.redo();
        QVERIFY(!c.image(yardId)->slots.isEmpty());
    }

    // Past the picture budget the history keeps a removed screenshot's bytes, not its pixels, and
    // decodes it again on undo to the same picture.
    void removedPicturesPastTheBudgetComeBackIdentical() {
        WorkspaceController c;
        // A budget of 0 makes every removed picture be kept in the history as its encoded bytes
        // rather than as pixels.
        c.setHistoryPictureBudget(0);
        QVERIFY(importAndWait(c, {picture("a.png", 300, 200, QColor(10, 120, 200)), picture("b.png", 64, 48)}));
        const ImageDocument removed = *c.activeImage();
        c.removeImage(removed.id);
        c.undo();
        const ImageDocument* back = c.image(removed.id);
        QVERIFY(back);
        // A different cacheKey shows the picture was decoded again rather than kept; comparing the
        // pictures and src shows the result is identical.
        QVERIFY(back->bitmap.cacheKey() != removed.bitmap.cacheKey());  // decoded anew
        QCOMPARE(back->bitmap, removed.bitmap);
        QCOMPARE(back->src, removed.src);
    }

    // The history keeps its newest steps only.
    void historyIsBounded() {
        WorkspaceController c;
        QVERIFY(importAndWait(c, {picture("a.png", 64, 48)}));
        // kUndoLimit + 20 list changes, each its own step, since list changes don't merge.
        for (int i = 0; i < WorkspaceController::kUndoLimit + 20; ++i)
            c.changeSlots(c.activeId(), [i](QList<Slot> s) { return s << slotAt(i, QString::number(i)); });
        // The import plus kUndoLimit + 20 changes make kUndoLimit + 21 steps; only the newest
        // kUndoLimit are kept.
        QCOMPARE(c.undoStack()->count(), WorkspaceController::kUndoLimit);
        while (c.undoStack()->canUndo())
            c.undo();
        // The dropped 21 oldest steps are the import and the first 20 changes, so undoing all kept
        // steps leaves the image with 20 slots.
        QCOMPARE(c.activeImage()->slots.size(), 20);
    }
};

QTEST_MAIN(TestUndoHistory)
#include "test_undo_history.moc"
