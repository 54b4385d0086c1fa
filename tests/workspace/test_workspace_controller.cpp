/*
 * Unit tests for the workspace controller: importing pictures and overlay layers, skipping
 * unreadable or oversized files, choosing the active image, keeping selections exclusive, merging
 * settings, making labels, naming the batch archive and clearing timed status messages. Each test
 * builds its own controller, fills it through importInto(), which blocks on importFinished, and
 * then checks images(), the selections and statusMessage(). Tests that check when a message clears
 * call makeController() first. It swaps the controller's scheduler for a recorder, so a test can
 * fire a delay itself instead of waiting for it. The picture files are written into one temporary
 * directory that all tests share.
 */
#include "core/sources.h"
#include "render/export_flow.h"
#include "support/oversized_pictures.h"
#include "support/picture_files.h"
#include "workspace/workspace_controller.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

using namespace tarmelo;

namespace {

// A PNG that claims 30000 × 30000 pixels: a valid signature and header chunk, no pixel data.
QByteArray hugePngHeader() {
    // Builds a standard PNG: the eight-byte signature, then one IHDR chunk made of its big-endian
    // length, its type, 13 data bytes and a CRC-32 over the type and data. The compression, filter
    // and interlace bytes stay zero, and no IDAT or IEND follows.
    QByteArray ihdr("IHDR");
    char data[13] = {};
    qToBigEndian<quint32>(30000, data);
    qToBigEndian<quint32>(30000, data + 4);
    data[8] = 8;  // bit depth
    data[9] = 6;  // RGBA
    ihdr.append(data, 13);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    char word[4];
    qToBigEndian<quint32>(13, word);
    png.append(word, 4).append(ihdr);
    // The CRC covers "IHDR" plus the 13 data bytes, 17 bytes in all, and never the length word.
    // That lets a reader accept the header and report the claimed size before it finds the pixels
    // missing.
    qToBigEndian<quint32>(crc32(0, reinterpret_cast<const Bytef*>(ihdr.constData()), ihdr.size()), word);
    png.append(word, 4);
    return png;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // QVERIFY returns from this void helper on failure, so a file that cannot be opened fails the
    // current test before anything is written.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty array instead of an error, and writing that out
    // produces an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Slot slotAt(double x, const QString& label = {}) {
    // A triangle with corners (x,0), (x+10,0) and (x+10,10), under a fresh id from newId().
    // Different x values keep slots apart, as labelsCountAndRepeat does with 0, 20 and 40.
    return Slot{newId(), label, {{x, 0}, {x + 10, 0}, {x + 10, 10}}, {}};
}

}  // namespace

// Tests run in the order of their slots but share m_dir, so files with the same name, such as
// "yard.png", are written again by each test that asks for them.
class TestWorkspaceController : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Each call the controller schedules, as its delay in milliseconds and its action, kept in
    // order so a test can check the delay and run the action by hand.
    QList<std::pair<int, std::function<void()>>> m_timers;

    // Imports the files and waits until the batch has ended; fails the test when it does not.
    int importInto(WorkspaceController& c, const QStringList& files) {
        // The spy is made before the import starts, so it catches an importFinished emitted before
        // wait() begins.
        QSignalSpy done(&c, &WorkspaceController::importFinished);
        c.importImages(files);
        if (!done.wait(10000)) {
            // Records the failure against this helper. The -1 it then returns cannot match any
            // expected count, so the caller's QCOMPARE fails as well.
            QTest::qFail("the import did not end in time", __FILE__, __LINE__);
            return -1;
        }
        // The first argument of the first importFinished is the number of images the batch added,
        // unreadable files not included.
        return done.first().first().toInt();
    }

    QString picture(const QString& name, int w = 64, int h = 48) {
        // Writes, or writes again, a picture of w × h pixels into the shared directory and returns
        // its path; the file suffix picks the format.
        return writePicture(QDir(m_dir.path()), name, w, h);
    }

    void makeController(WorkspaceController& c) {
        // Drops timers left by an earlier use, so indexes into m_timers start at the first call
        // made for this controller.
        m_timers.clear();
        c.setScheduler([this](int ms, std::function<void()> action) { m_timers.append({ms, std::move(action)}); });
    }

private Q_SLOTS:
    void importKeepsOrderAndActivatesTheFirstOnce() {
        WorkspaceController c;
        QCOMPARE(importInto(c, {picture("a.png"), picture("b.jpg"), picture("c.webp", 40, 30)}), 3);
        QCOMPARE(c.images().size(), 3);
        // The first import activates its first picture, and the second import, checked below,
        // leaves the active id alone.
        QCOMPARE(c.activeId(), c.images()[0].id);
        QCOMPARE(c.images()[2].fileName, QStringLiteral("c.webp"));
        QCOMPARE(c.images()[2].width, 40);
        QCOMPARE(c.images()[2].height, 30);
        // The image's src resolves through readSource to stored bytes, so the picture is kept in
        // the store and not only as a path.
        QVERIFY(readSource(c.images()[1].src).has_value());

        const QString active = c.activeId();
        QCOMPARE(importInto(c, {picture("d.png"), picture("e.png")}), 2);
        QCOMPARE(c.activeId(), active);
        QCOMPARE(c.images().last().fileName, QStringLiteral("e.png"));
    }

    void importSkipsWhatCannotBeRead_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("announced");  // what the header claims, where it is a picture
        QTest::newRow("text file") << "notes.txt" << QByteArray("just some notes\n") << QSize();
        QTest::newRow("empty file") << "empty.png" << QByteArray() << QSize();
        QTest::newRow("truncated png") << "cut.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << QSize();
        // Only the header is there, so the file cannot be decoded even though its claimed size is
        // readable. Its announced size stays empty because this row is not meant to pass the size
        // check below.
        QTest::newRow("30000 x 30000 header alone") << "huge.png" << hugePngHeader() << QSize();
        // Small files that decode, all of them, to pictures past the limits.
        QTest::newRow("26-byte gif of 402 MB") << "wide.gif" << oversized::emptyGif(65535, 1535) << QSize(65535, 1535);
        // 524288 rows is past the 32768 limit on height, while the whole picture is only 8 MB at
        // 32 bits.
        QTest::newRow("png of 4 x 524288") << "long.png" << oversized::blackPng(4, 524288) << QSize(4, 524288);
        QTest::newRow("bmp of 5 x 524291") << "long.bmp" << oversized::emptyRleBmp(5, 524291) << QSize(5, 524291);
        // 20000 × 13500 × 4 = 1,080,000,000 bytes, just over 1 GiB = 1,073,741,824, although each
        // side is under 32768.
        QTest::newRow("1-bit png past 1 GiB at 32 bits")
            << "mono.png" << oversized::blackPng(20000, 13500, 0, 1) << QSize(20000, 13500);
    }
    void importSkipsWhatCannotBeRead() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, announced);
        if (announced.isValid()) {
            // The file is a sound picture of that size: the limits refuse it, not a fault in it.
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            // QImageReader reads only the header, so this shows the file claims that size even
            // though the controller refuses to decode it.
            QCOMPARE(QImageReader(&buffer).size(), announced);
        }
        const QString odd = m_dir.filePath(name);
        writeBytes(odd, bytes);
        WorkspaceController c;
        makeController(c);
        // The odd file sits between two good ones. Two images are added in their original order,
        // and the first good one becomes active.
        QCOMPARE(importInto(c, {picture("one.png"), odd, picture("two.png")}), 2);
        QCOMPARE(c.images().size(), 2);
        QCOMPARE(c.images()[1].fileName, QStringLiteral("two.png"));
        QCOMPARE(c.activeId(), c.images()[0].id);
        // The message gives the count, a fixed text and then the file name of each skipped file,
        // without its directory.
        QCOMPARE(c.statusMessage().value_or(QString()), QStringLiteral("1 个文件无法读取，已跳过：") + name);
        // Exactly one clear-up is scheduled for the skip message. Running it by hand shows that it
        // empties the status.
        QCOMPARE(m_timers.size(), 1);
        m_timers[0].second();
        QVERIFY(!c.statusMessage().has_value());
    }

    void pictureLimitsHoldAtTheirEdges_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        // Each pair of rows sits on a limit and one past it: 32768 pixels per side, and 16384 ×
        // 16384 × 4 = 1 GiB in total. 16384 × 16385 is over that total by one row of 65,536 bytes.
        QTest::newRow("32768 wide") << oversized::blackPng(32768, 2) << true;
        QTest::newRow("32769 wide") << oversized::blackPng(32769, 2) << false;
        QTest::newRow("32768 high") << oversized::blackPng(2, 32768) << true;
        QTest::newRow("32769 high") << oversized::blackPng(2, 32769) << false;
        QTest::newRow("16384 x 16384: 1 GiB at 32 bits") << oversized::blackPng(16384, 16384, 0, 1) << true;
        QTest::newRow("16384 x 16385") << oversized::blackPng(16384, 16385, 0, 1) << false;
    }
    void pictureLimitsHoldAtTheirEdges() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        // decodeImage is called on its own, with no controller, and a null image means refused.
        QCOMPARE(!decodeImage(bytes).isNull(), taken);
    }

    void skippedFilesAreNamedUpToThree() {
        WorkspaceController c;
        makeController(c);
        QStringList files;
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
            files << m_dir.filePath(name);
            writeBytes(files.last(), "not a picture");
        }
        // The good picture goes in at index 2, between the second and third bad files, so the list
        // of names still keeps the order of the bad files.
        files.insert(2, picture("good.png"));
        QCOMPARE(importInto(c, files), 1);
        // Only the first three of the five skipped names are listed, joined by "、", and "等" marks
        // that the other two were left out; the count still says 5.
        QCOMPARE(c.statusMessage().value_or(QString()),
                 QStringLiteral("5 个文件无法读取，已跳过：a.txt、b.txt、c.txt等"));
    }

    void onlyUnreadableFilesAddNothingButSaySo() {
        WorkspaceController c;
        makeController(c);
        const QString cut = m_dir.filePath(QStringLiteral("cut.png"));
        // The first 200 bytes of a 300 × 200 PNG: a valid start whose decoding fails. "gone.png"
        // below is never written, so a missing file is counted the same way.
        writeBytes(cut, readBytes(picture("whole.png", 300, 200)).left(200));
        const QString missing = m_dir.filePath(QStringLiteral("gone.png"));
        QCOMPARE(importInto(c, {cut, missing}), 0);
        QVERIFY(c.images().isEmpty());
        // With nothing added, no image becomes active and activeId() is empty.
        QVERIFY(c.activeId().isEmpty());
        QCOMPARE(c.statusMessage().value_or(QString()), QStringLiteral("2 个文件无法读取，已跳过：cut.png、gone.png"));

        // Nothing unreadable, nothing said.
        c.setBusy(std::nullopt);
        QCOMPARE(importInto(c, {picture("fine.png")}), 1);
        QVERIFY(!c.statusMessage().has_value());
    }

    void layersFromFilesSkipWhatCannotBeRead() {
        WorkspaceController c;
        makeController(c);
        importInto(c, {picture("yard.png", 1920, 1080)});
        const QString cut = m_dir.filePath(QStringLiteral("cut.png"));
        writeBytes(cut, readBytes(picture("whole.png", 300, 200)).left(200));
        const QString notes = m_dir.filePath(QStringLiteral("notes.txt"));
        writeBytes(notes, "just some notes\n");

        QSignalSpy added(&c, &WorkspaceController::layersAdded);
        // Layers go to the active image; the batch is decoded off the calling thread and reported
        // through layersAdded with the number of layers added.
        c.addLayersFromFiles({cut, picture("logo.png", 200, 100), notes});
        QVERIFY(added.wait(10000));
        QCOMPARE(added.first().first().toInt(), 1);
        QCOMPARE(c.activeImage()->overlays.size(), 1);
        // The layer name is the file's base name without its suffix; layerGeometry shows that only
        // the last suffix is removed.
        QCOMPARE(c.activeImage()->overlays[0].name, QStringLiteral("logo"));
        QCOMPARE(c.statusMessage().value_or(QString()), QStringLiteral("2 个文件无法读取，已跳过：cut.png、notes.txt"));

        c.setBusy(std::nullopt);
        c.addLayersFromFiles({notes});
        QVERIFY(added.wait(10000));
        // A batch in which every file fails still emits layersAdded, with 0, and still sets a skip
        // message.
        QCOMPARE(added.last().first().toInt(), 0);
        QCOMPARE(c.activeImage()->overlays.size(), 1);
        QCOMPARE(c.statusMessage().value_or(QString()), QStringLiteral("1 个文件无法读取，已跳过：notes.txt"));
    }

    void removingPicksTheFirstRemaining() {
        WorkspaceController c;
        importInto(c, {picture("a.png"), picture("b.png"), picture("c.png")});
        const QString a = c.images()[0].id, b = c.images()[1].id, cc = c.images()[2].id;
        c.setActiveImage(b);
        c.removeImage(b);
        // Removing the active image activates the first image left in the list, here a, and not
        // the image next to the removed one.
        QCOMPARE(c.activeId(), a);

        // Removing an image that is not active keeps the selections.
        c.changeSlots(a, [](const QList<Slot>&) { return QList<Slot>{slotAt(0)}; });
        c.selectSlot(c.activeImage()->slots[0].id);
        const QString src = c.image(cc)->src;
        c.removeImage(cc);
        // Removing an image also releases its picture from the store, so its source no longer
        // resolves.
        QVERIFY(!readSource(src).has_value());
        QCOMPARE(c.activeId(), a);
        QVERIFY(!c.selectedSlotId().isEmpty());

        c.removeImage(a);
        QVERIFY(c.activeId().isEmpty());
        QVERIFY(c.images().isEmpty());
        QVERIFY(c.activeImage() == nullptr);
    }

    void switchingClearsSelectionsOnly() {
        WorkspaceController c;
        makeController(c);
        importInto(c, {picture("a.png"), picture("b.png")});
        c.setTool(tools::polygon);
        c.setAiWand(false);
        c.setBusy(QStringLiteral("busy"));
        c.selectShape(QStringLiteral("s"));
        QSignalSpy changed(&c, &WorkspaceController::activeImageChanged);
        // Selecting the image that is already active emits no activeImageChanged and clears
        // nothing.
        c.setActiveImage(c.images()[0].id);  // already active: nothing
        QCOMPARE(changed.size(), 0);
        c.setActiveImage(c.images()[1].id);
        QCOMPARE(changed.size(), 1);
        // Switching clears the selection but keeps the tool, the AI wand setting and a busy status
        // message.
        QVERIFY(c.selectedShapeId().isEmpty());
        QCOMPARE(c.tool(), tools::polygon);
        QCOMPARE(c.aiWand(), false);
        QCOMPARE(c.statusMessage().value_or(QString()), QStringLiteral("busy"));
    }

    void selectionsAreExclusiveWithTwoExceptions() {
        WorkspaceController c;
        c.selectSlot(QStringLiteral("slot"));
        // Selecting a layer clears the slot, and selecting a shape clears the layer.
        c.selectLayer(QStringLiteral("layer"));
        QVERIFY(c.selectedSlotId().isEmpty());
        c.selectShape(QStringLiteral("shape"));
        QVERIFY(c.selectedLayerId().isEmpty());
        // The slot list's row click leaves a selected shape selected.
        c.selectSlotOnly(QStringLiteral("slot"));
        QCOMPARE(c.selectedShapeId(), QStringLiteral("shape"));
        QCOMPARE(c.selectedSlotId(), QStringLiteral("slot"));
        // Selecting none clears only that selection.
        c.selectLayer(QString());
        QCOMPARE(c.selectedShapeId(), QStringLiteral("shape"));
    }

    void settingsMergeReachesDefaultsAndActiveOnly() {
        WorkspaceController c;
        importInto(c, {picture("1.png")});
        MapSettingsPatch fill;
        fill.fillColor = QStringLiteral("#123456");
        // The patch goes to the active image and to the defaults, so the image imported next
        // starts with this fill colour.
        c.updateSettings(fill);
        importInto(c, {picture("2.png")});
        QCOMPARE(c.images()[1].settings.fillColor, QStringLiteral("#123456"));
        QCOMPARE(c.images()[0].settings.fillColor, QStringLiteral("#123456"));

        c.setActiveImage(c.images()[1].id);
        MapSettingsPatch prefix;
        prefix.slotPrefix = QStringLiteral("P");
        // Image 2 is active, so the prefix reaches image 2 and the defaults but not image 1, which
        // keeps the default prefix "SOLT".
        c.updateSettings(prefix);
        c.setActiveImage(c.images()[0].id);
        QCOMPARE(c.effectiveSettings().slotPrefix, QStringLiteral("SOLT"));
        importInto(c, {picture("3.png")});
        QCOMPARE(c.images()[2].settings.slotPrefix, QStringLiteral("P"));
        // Image 3 takes the defaults as they are now, fill and prefix included, and the activity
        // name, never patched, keeps its MapSettings default.
        QCOMPARE(c.images()[2].settings.activityName, MapSettings().activityName);
    }

    void batchArchiveIsNamedAfterTheSharedEvent_data() {
        QTest::addColumn<QStringList>("events");  // per image, in queue order; the second is active
        QTest::addColumn<QString>("archive");
        // When every image has the same event name it names the archive. The space becomes "_",
        // and "_车位图.zip" is added at the end.
        QTest::newRow("one event") << QStringList{"周五车队 #7", "周五车队 #7", "周五车队 #7"}
                                   << QStringLiteral("周五车队_#7_车位图.zip");
        QTest::newRow("several events: the active image's")
            << QStringList{"A", "B", "A"} << QStringLiteral("B_车位图.zip");
        // Empty event names fall back to "车位图", giving "车位图_车位图.zip".
        QTest::newRow("no event name") << QStringList{"", "", ""} << QStringLiteral("车位图_车位图.zip");
    }
    void batchArchiveIsNamedAfterTheSharedEvent() {
        QFETCH(QStringList, events);
        QFETCH(QString, archive);
        WorkspaceController c;
        importInto(c, {picture("1.png"), picture("2.png"), picture("3.png")});
        for (int i = 0; i < 3; ++i) {
            c.setActiveImage(c.images()[i].id);
            // Each image gets one slot labelled "SOLT 1" and its own event name from the row, in
            // queue order.
            c.changeSlots(c.activeId(), [](QList<Slot> s) { return s << slotAt(5, QStringLiteral("SOLT 1")); });
            MapSettingsPatch name;
            name.activityName = events[i];
            c.updateSettings(name);
        }
        // Image 2 is made active again before exporting, so a row with mixed names names the
        // archive after its event, "B".
        c.setActiveImage(c.images()[1].id);
        QString saved;
        // The save is intercepted: the test records the proposed file name and reports a cancelled
        // save, so no file is written, yet batchFinished is still emitted.
        c.exportFlow().setSaveFile([&](QByteArray, QString name, std::function<void(const SaveOutcome&)> done) {
            saved = name;
            done(SaveOutcome::failed(QStringLiteral("Canceled")));
        });
        QSignalSpy finished(&c.exportFlow(), &ExportFlow::batchFinished);
        c.exportBatch();
        QVERIFY(finished.wait(10000));
        QCOMPARE(saved, archive);
    }

    void labelsCountAndRepeat() {
        WorkspaceController c;
        // With no image, makeLabel still gives "SOLT 1", the default prefix and number 1.
        QCOMPARE(c.makeLabel(), QStringLiteral("SOLT 1"));
        importInto(c, {picture("a.png")});
        const QString id = c.activeId();
        for (int i = 0; i < 3; ++i)
            c.changeSlots(id, [&](QList<Slot> s) { return s << slotAt(i * 20, c.makeLabel()); });
        QCOMPARE(c.activeImage()->slots[2].label, QStringLiteral("SOLT 3"));
        c.removeSlot(c.activeImage()->slots[1].id);
        // After the middle slot is removed, two slots remain and 2 + 1 = 3, so the next label
        // repeats "SOLT 3", which is still in use.
        QCOMPARE(c.makeLabel(), QStringLiteral("SOLT 3"));  // numbers are not closed up
    }

    // Delete removes one selected record of the active image, a shape before a layer before a slot,
    // as that record's own removal does; a layer's picture bytes go with it. The removals get ids
    // straight from the records they replace.
    void removalsAndDelete_data() {
        QTest::addColumn<QString>("kind");   // what is selected and goes: slot, layer, shape, or nothing
        QTest::addColumn<bool>("byDelete");  // deleteSelection(), or the removal of that kind
        for (const char* kind : {"slot", "layer", "shape"}) {
            QTest::addRow("delete the %s", kind) << QString::fromLatin1(kind) << true;
            QTest::addRow("remove the %s by its own id", kind) << QString::fromLatin1(kind) << false;
        }
        QTest::newRow("delete with nothing selected") << QString() << true;
    }
    void removalsAndDelete() {
        QFETCH(QString, kind);
        QFETCH(bool, byDelete);
        WorkspaceController c;
        importInto(c, {picture("yard.png")});
        const QString id = c.activeId();
        // makeBlob stores the bytes under a source id. If the layer is removed, readSource stops
        // finding them; otherwise releaseBlob at the end frees them.
        const QString blob = makeBlob("layer picture");
        c.changeSlots(id, [](QList<Slot> s) { return s << slotAt(0); });
        c.changeOverlays(id, [&](QList<Layer> l) {
            Layer layer;
            layer.id = newId();
            layer.src = blob;
            return l << layer;
        });
        c.changeShapes(id, [](QList<Shape> s) {
            Shape shape;
            shape.id = newId();
            return s << shape;
        });
        const QString slotId = c.activeImage()->slots[0].id;
        if (kind == "slot") {
            c.selectSlot(slotId);
        } else if (kind == "layer") {
            c.selectLayer(c.activeImage()->overlays[0].id);
        } else if (kind == "shape") {
            c.selectShape(c.activeImage()->shapes[0].id);
            // selectSlotOnly keeps the shape selected, so in the shape rows a slot selection sits
            // beside it and lasts through the removal.
            c.selectSlotOnly(slotId);  // selected beside the shape, and kept
        }

        QSignalSpy changed(&c, &WorkspaceController::documentChanged);
        if (byDelete)
            c.deleteSelection();
        else if (kind == "slot")
            c.removeSlot(c.activeImage()->slots[0].id);
        else if (kind == "layer")
            c.removeLayer(c.activeImage()->overlays[0].id);
        else
            c.removeShape(c.activeImage()->shapes[0].id);

        // One removal emits exactly one documentChanged; Delete with nothing selected emits none
        // and removes nothing.
        QCOMPARE(changed.size(), kind.isEmpty() ? 0 : 1);
        QCOMPARE(c.activeImage()->slots.size(), kind == "slot" ? 0 : 1);
        QCOMPARE(c.activeImage()->overlays.size(), kind == "layer" ? 0 : 1);
        QCOMPARE(c.activeImage()->shapes.size(), kind == "shape" ? 0 : 1);
        QCOMPARE(readSource(blob).has_value(), kind != "layer");
        QVERIFY(c.selectedLayerId().isEmpty());
        QVERIFY(c.selectedShapeId().isEmpty());
        // Only when a shape was removed is the slot selection still set, because it was never a
        // target; in every other row no selection is left.
        QCOMPARE(c.selectedSlotId(), kind == "shape" ? slotId : QString());
        releaseBlob(blob);
    }

    // A batch of layers that lands after its image was removed adds nothing anywhere.
    void layersForARemovedImage() {
        WorkspaceController c;
        QCOMPARE(importInto(c, {picture("a.png"), picture("b.png")}), 2);
        const QString a = c.images()[0].id, b = c.images()[1].id;
        QSignalSpy added(&c, &WorkspaceController::layersAdded);
        c.addLayersFromFiles({picture("logo.png", 20, 20)});
        // The layer batch is bound to a, the active image when the call was made. Removing a
        // before the event loop runs means the batch lands on no image.
        c.removeImage(a);  // the batch is decoded off this thread and lands through the event loop
        QVERIFY(added.wait(10000));
        QCOMPARE(added.first().first().toInt(), 0);
        QCOMPARE(c.activeId(), b);
        // b, now active, gets none of the layers, and no layer is left selected.
        QVERIFY(c.activeImage()->overlays.isEmpty());
        QVERIFY(c.selectedLayerId().isEmpty());
    }

    void listChangesStayWithTheirImage() {
        WorkspaceController c;
        importInto(c, {picture("a.png"), picture("b.png")});
        const QString first = c.images()[0].id;
        c.setActiveImage(c.images()[1].id);
        // The change goes to the image named by its id, even though a different image is active.
        c.changeSlots(first, [](QList<Slot> s) { return s << slotAt(0); });
        QCOMPARE(c.image(first)->slots.size(), 1);
        QVERIFY(c.activeImage()->slots.isEmpty());
        // annotatedCount counts images that have at least one slot; image b has none.
        QCOMPARE(c.annotatedCount(), 1);
        // An unknown image id changes nothing and emits nothing that the test checks.
        c.changeSlots(QStringLiteral("gone"), [](QList<Slot> s) { return s << slotAt(0); });  // no crash
    }

    void layerGeometry_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QRectF>("box");
        // Both boxes are centred on the 1920 × 1080 yard: (1920 − 200) / 2 = 860 and (1080 − 100)
        // / 2 = 490.
        QTest::newRow("small picture keeps its size") << 200 << 100 << QRectF(860, 490, 200, 100);
        // 40 % of 1920 is 768, and keeping the 2:1 ratio gives 384. Centred, that is (1920 − 768)
        // / 2 = 576 and (1080 − 384) / 2 = 348.
        QTest::newRow("large picture is 40 % wide") << 2000 << 1000 << QRectF(576, 348, 768, 384);
    }
    void layerGeometry() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QRectF, box);
        WorkspaceController c;
        importInto(c, {picture("yard.png", 1920, 1080)});
        c.selectSlot(QStringLiteral("x"));
        c.selectShape(QStringLiteral("shape"));
        // The slot selection is taken back through selectSlotOnly, so the shape stays selected
        // beside it.
        c.selectSlotOnly(QStringLiteral("x"));
        QSignalSpy added(&c, &WorkspaceController::layersAdded);
        c.addLayersFromFiles({picture("logo.map.png", w, h)});
        QVERIFY(added.wait(10000));
        const Layer& layer = c.activeImage()->overlays.last();
        QCOMPARE(QRectF(layer.x, layer.y, layer.width, layer.height), box);
        // Only the last suffix is stripped: "logo.map.png" becomes "logo.map".
        QCOMPARE(layer.name, QStringLiteral("logo.map"));
        QCOMPARE(layer.opacity.value_or(0), 1.0);
        // The new layer becomes selected, which clears the slot selection but not the shape.
        QCOMPARE(c.selectedLayerId(), layer.id);
        QVERIFY(c.selectedSlotId().isEmpty());
        QCOMPARE(c.selectedShapeId(), QStringLiteral("shape"));  // left as it was
    }

    void presetLayerIsASquare() {
        // The preset's picture comes from the assets folder beside the executable.
        QDir assets(QCoreApplication::applicationDirPath());
        // The preset file is written into the test binary's own directory and removed at the end
        // of the test.
        assets.mkpath(QStringLiteral("assets/presets"));
        writePicture(QDir(assets.filePath(QStringLiteral("assets/presets"))), QStringLiteral("Garage_ico.png"), 26, 20);
        WorkspaceController c;
        importInto(c, {picture("yard.png", 1920, 1080)});
        c.addPresetLayer(QStringLiteral("nope"));
        QVERIFY(c.activeImage()->overlays.isEmpty());
        // A preset key that is not known, "nope", adds nothing, while "garage" adds a layer from
        // its picture.
        c.addPresetLayer(QStringLiteral("garage"));
        QCOMPARE(c.activeImage()->overlays.size(), 1);
        const Layer& layer = c.activeImage()->overlays[0];
        // The layer is square whatever the picture's 26 × 20 ratio: 0.08 × 1920 = 153.6 on each
        // side, centred at (1920 − 153.6) / 2 = 883.2 and (1080 − 153.6) / 2 = 463.2.
        QCOMPARE(layer.width, 153.6);
        QCOMPARE(layer.height, 153.6);
        QCOMPARE(layer.x, 883.2);
        QCOMPARE(layer.y, 463.2);
        QCOMPARE(layer.name, QStringLiteral("车库 (Garage)"));
        // The layer's src is the preset's path under /presets, not a stored blob and not a file on
        // disk.
        QCOMPARE(layer.src, QStringLiteral("/presets/Garage_ico.png"));
        QCOMPARE(c.selectedLayerId(), layer.id);
        // A preset whose picture is missing adds nothing.
        c.addPresetLayer(QStringLiteral("port"));
        QCOMPARE(c.activeImage()->overlays.size(), 1);
        // Removes the picture from beside the executable, so later runs and tests do not find it
        // there.
        QFile::remove(assets.filePath(QStringLiteral("assets/presets/Garage_ico.png")));
    }

    void reorderSwapsWithinBounds() {
        WorkspaceController c;
        importInto(c, {picture("yard.png")});
        const QString id = c.activeId();
        c.changeOverlays(id, [](const QList<Layer>&) {
            QList<Layer> l(3);
            l[0].id = QStringLiteral("logo");
            l[1].id = QStringLiteral("arrow");
            l[2].id = QStringLiteral("icon");
            return l;
        });
        auto order = [&] {
            QStringList ids;
            for (const Layer& l : c.activeImage()->overlays)
                ids << l.id;
            return ids.join(QLatin1Char(','));
        };
        // +1 moves a layer one place toward the end of the list and −1 toward the start. At the
        // ends, and for an unknown id, nothing moves.
        c.reorderLayer(QStringLiteral("icon"), +1);
        c.reorderLayer(QStringLiteral("logo"), -1);
        c.reorderLayer(QStringLiteral("missing"), +1);
        QCOMPARE(order(), QStringLiteral("logo,arrow,icon"));
        c.reorderLayer(QStringLiteral("logo"), +1);
        QCOMPARE(order(), QStringLiteral("arrow,logo,icon"));

        c.selectLayer(QStringLiteral("logo"));
        c.removeLayer(QStringLiteral("logo"));
        QCOMPARE(order(), QStringLiteral("arrow,icon"));
        // Removing the selected layer also clears the layer selection.
        QVERIFY(c.selectedLayerId().isEmpty());
    }

    void patchesMergeFields() {
        WorkspaceController c;
        importInto(c, {picture("yard.png")});
        Shape shape;
        shape.id = QStringLiteral("s");
        shape.kind = QStringLiteral("rect");
        c.changeShapes(c.activeId(), [&](QList<Shape> s) { return s << shape; });
        ShapePatch patch;
        patch.fillOpacity = 0.5;
        c.patchShape(QStringLiteral("s"), patch);
        // patchShape sets only the fields the patch holds, so kind stays "rect".
        QCOMPARE(c.activeImage()->shapes[0].fillOpacity, 0.5);
        QCOMPARE(c.activeImage()->shapes[0].kind, QStringLiteral("rect"));
        c.selectShape(QStringLiteral("s"));
        QVERIFY(c.selectedShape());
        c.removeShape(QStringLiteral("s"));
        QVERIFY(!c.selectedShape());
        QVERIFY(c.selectedShapeId().isEmpty());

        c.changeSlots(c.activeId(), [](QList<Slot> s) { return s << slotAt(0, QStringLiteral("A")); });
        c.renameSlot(c.activeImage()->slots[0].id, QStringLiteral("  B "));
        // renameSlot stores the label as given, with its spaces.
        QCOMPARE(c.activeImage()->slots[0].label, QStringLiteral("  B "));
    }

    void clearSlotsKeepsLayersAndShapes() {
        WorkspaceController c;
        importInto(c, {picture("yard.png")});
        const QString id = c.activeId();
        c.changeSlots(id, [](QList<Slot> s) { return s << slotAt(0) << slotAt(20); });
        c.changeOverlays(id, [](QList<Layer> l) { return l << Layer{}; });
        c.changeShapes(id, [](QList<Shape> s) { return s << Shape{}; });
        c.selectSlot(c.activeImage()->slots[0].id);
        // Clears only the active image's slots and the slot selection; its layers and shapes stay.
        c.clearSlots();
        QVERIFY(c.activeImage()->slots.isEmpty());
        QCOMPARE(c.activeImage()->overlays.size(), 1);
        QCOMPARE(c.activeImage()->shapes.size(), 1);
        QVERIFY(c.selectedSlotId().isEmpty());
    }

    void timedMessagesClearWhateverIsShown() {
        WorkspaceController c;
        makeController(c);
        c.showTimedMessage(QStringLiteral("first"), 1800);
        c.showTimedMessage(QStringLiteral("second"), 2500);
        QCOMPARE(m_timers.size(), 2);
        QCOMPARE(m_timers[0].first, 1800);
        // Whichever timer fires first clears whatever message is shown at the time, so the first
        // message's timer also removes the newer one.
        m_timers[0].second();  // the first message's time is up: the newer one goes too
        QVERIFY(!c.statusMessage().has_value());
        c.setBusy(QStringLiteral("working"));
        // The leftover timer of the second message also clears a busy message set after it.
        m_timers[1].second();
        QVERIFY(!c.statusMessage().has_value());
    }

    void wandToleranceIsClamped() {
        WorkspaceController c;
        // The default is 16, and values are clamped to the range 4 to 60.
        QCOMPARE(c.wandTolerance(), 16);
        c.setWandTolerance(100);
        QCOMPARE(c.wandTolerance(), 60);
        c.setWandTolerance(0);
        QCOMPARE(c.wandTolerance(), 4);
    }
};

// Makes the application object that the file and timer tests need, runs every private slot and
// returns the number of failures.
QTEST_MAIN(TestWorkspaceController)
#include "test_workspace_controller.moc"
