// Project files on disk: a saved queue opens in a fresh controller and renders the very same maps;
// damaged, foreign, newer and unsafe files are refused with a message and change nothing.
#include "core/blobs_and_pictures.h"
#include "project/project_file.h"
#include "render/map_export.h"
#include "support/imports.h"
#include "support/picture_files.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QtEndian>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <zlib.h>

using namespace tarmelo;

namespace {

using Entries = QList<std::pair<QString, QByteArray>>;

// An unopenable file reads as an empty array, so a missing file and an empty one compare alike in
// later checks.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY here returns from this helper only; the calling test goes on, and its later
// checks fail instead.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A ZIP archive of the entries, in order, written with the same library the program reads with.
QByteArray zipOf(const Entries& entries) {
    // The archive is built in memory through a QBuffer and comes back empty if it cannot be
    // created. Entries keep the given order, and the tests rely on that when they treat entry 0 as
    // the manifest.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const auto& [name, data] : entries) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        file.write(data);
        file.close();
    }
    zip.close();
    return bytes;
}

// This works on a copy because QBuffer needs a writable array. An archive that does not open gives
// an empty list, and entries come back in directory order.
Entries entriesOf(const QByteArray& archive) {
    QByteArray copy = archive;
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    Entries entries;
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        entries.append({zip.getCurrentFileName(), file.readAll()});
        file.close();
    }
    return entries;
}

// A PNG that claims 30000 × 30000 pixels: a valid signature and header chunk, no pixel data.
QByteArray hugePngHeader() {
    // The 13 header bytes are width, height, bit depth 8 and colour type 6 (RGBA), then three zero
    // bytes. The CRC covers the chunk type and data, as PNG requires. Decoded, 30000 × 30000 × 4
    // bytes would be about 3.6 GB.
    QByteArray ihdr("IHDR");
    char data[13] = {};
    qToBigEndian<quint32>(30000, data);
    qToBigEndian<quint32>(30000, data + 4);
    data[8] = 8;
    data[9] = 6;
    ihdr.append(data, 13);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    char word[4];
    qToBigEndian<quint32>(13, word);
    png.append(word, 4).append(ihdr);
    qToBigEndian<quint32>(crc32(0, reinterpret_cast<const Bytef*>(ihdr.constData()), ihdr.size()), word);
    png.append(word, 4);
    return png;
}

// A PNG of w × h black pixels, one bit each: a few kilobytes that decode to w × h × 4 bytes.
QByteArray blackPng(int w, int h) {
    // Each chunk is laid out as length, type, data, then a CRC over type and data.
    const auto chunk = [](QByteArray& png, const char* type, const QByteArray& data) {
        char word[4];
        qToBigEndian<quint32>(quint32(data.size()), word);
        png.append(word, 4);
        const QByteArray typed = QByteArray(type) + data;
        png.append(typed);
        qToBigEndian<quint32>(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())), word);
        png.append(word, 4);
    };
    char header[13] = {};
    qToBigEndian<quint32>(quint32(w), header);
    qToBigEndian<quint32>(quint32(h), header + 4);
    header[8] = 1;  // bit depth; colour type 0: grey
    // Each row is a zero filter byte plus (w + 7) / 8 bytes of packed bits. For 16384 × 16384 that
    // is 16384 × 2049 zero bytes, about 32 MB, and they compress to a few kilobytes.
    const QByteArray raw(qsizetype(h) * (1 + (w + 7) / 8), '\0');
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", QByteArray(header, 13));
    chunk(png, "IDAT", qCompress(raw, 9).mid(4));  // qCompress puts the length before zlib's stream
    chunk(png, "IEND", {});
    return png;
}

// How much the process's peak memory grew while `work` ran, in bytes; -1 where the system does
// not tell (the peak is reset first, so earlier work does not count).
template <typename Work>
qint64 peakMemoryGrowth(Work&& work) {
    // VmHWM is the resident high-water mark, which /proc reports in kB, hence the × 1024. A
    // missing file or line gives -1.
    const auto peak = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        return qint64(-1);
    };
    // Writing 5 to clear_refs resets the high-water mark, so the growth counts from the current
    // resident size. A refused write makes the whole result -1.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        return -1;
    reset.close();
    const qint64 before = peak();
    work();
    const qint64 after = peak();
    // Callers only check growth against an upper bound, so -1 passes where memory cannot be
    // measured.
    return before < 0 || after < 0 ? -1 : after - before;
}

// An entry whose archive directory promises `announced` bytes while its stream holds `bytes`.
QByteArray zipWithLyingEntry(const Entries& honest, const QString& name, const QByteArray& bytes, qint64 announced) {
    // The honest entries are written normally first, so the lying entry comes last in the archive.
    QByteArray archive;
    QBuffer buffer(&archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const auto& [entry, data] : honest) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry));
        file.write(data);
        file.close();
    }
    // Deflated by hand and written raw, so the sizes and checksum are ours to state.
    z_stream z{};
    // Window bits of -15 give a raw deflate stream with no zlib header, the form a ZIP entry
    // stores.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound makes the buffer large enough for one Z_FINISH call to finish the stream; the
    // buffer is then cut to total_out.
    QByteArray deflated(qsizetype(deflateBound(&z, uLong(bytes.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(deflated.data());
    z.avail_out = uInt(deflated.size());
    deflate(&z, Z_FINISH);
    deflated.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    QuaZipFile file(&zip);
    QuaZipNewInfo info(name);
    // The directory records announced, not bytes.size(). With announced = honestSize the entry
    // claims only the real picture, while 256 MB of zeros follow in its stream.
    info.uncompressedSize = ulong(announced);
    // The final true opens the entry raw, so the pre-deflated data is stored as it is with the CRC
    // given here. That CRC covers only the first announced bytes, so the checksum agrees with the
    // announced length.
    file.open(QIODevice::WriteOnly, info, nullptr,
              quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(announced))), Z_DEFLATED, 9,
              true);
    file.write(deflated);
    file.close();
    zip.close();
    return archive;
}

// A save file on a disk that fills up after a few kilobytes.
class FullDiskFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;

protected:
    // Every accepted byte counts. A write that would take the total past 4096 fails whole. With
    // 4000 written, a 200-byte write fails, and because the count is pinned at 4096 a 1-byte write
    // then fails too.
    qint64 writeData(const char* data, qint64 size) override {
        // Once full, it stays full.
        if (m_written + size > 4096) {
            m_written = 4096;
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_written += size;
        return QSaveFile::writeData(data, size);
    }

private:
    // Bytes accepted so far, the fill level of the pretended disk.
    qint64 m_written = 0;
};

// Each pixel's colour depends on x, y and seed, so neighbouring pixels differ and pictures with
// different seeds differ. A swapped or altered picture therefore shows up in pixel comparisons.
QImage busyPicture(int w, int h, int seed) {
    QImage picture(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + seed * 40) % 256, (y * 5 + seed * 90) % 256, (x * y + seed) % 256));
    return picture;
}

}  // namespace

// All tests share one temporary folder, m_dir, held for the whole run. Saving and opening finish
// through the keeper's signals, so the helpers wait on them with timeouts.
class TestProjectFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // QImage picks the format from the suffix, so .jpg and .webp names give those formats. A
    // failed save only warns and still returns the path, so the failure shows up later when the
    // file is used.
    QString savedPicture(const QImage& picture, const QString& name) {
        const QString file = path(name);
        if (!picture.save(file))
            qWarning() << "cannot write" << file;
        return file;
    }

    // The spy exists before saveAs, so a saved signal sent during the call is not lost. False
    // means no saved signal within 20 s, as when saveFailed comes instead.
    bool saveProject(ProjectKeeper& project, const QString& file) {
        QSignalSpy saved(&project, &ProjectKeeper::saved);
        project.saveAs(file);
        return saved.wait(20000);
    }

    // Opens and waits for the outcome: the message of a refusal, or an empty text.
    QString openProject(ProjectKeeper& project, const QString& file) {
        // Both spies are made before open(), so an outcome signalled during the call still counts.
        QSignalSpy opened(&project, &ProjectKeeper::opened);
        QSignalSpy failed(&project, &ProjectKeeper::openFailed);
        project.open(file);
        if (!QTest::qWaitFor([&] { return !opened.isEmpty() || !failed.isEmpty(); }, 20000)) {
            QTest::qFail("the project did not open nor fail in time", __FILE__, __LINE__);
            return QStringLiteral("timeout");
        }
        // The first argument of openFailed is the refusal message returned here.
        return failed.isEmpty() ? QString() : failed.first().first().toString();
    }

    // The saved bytes of a small valid project, the base of the damaged ones.
    QByteArray smallProject() {
        // This gives an empty array when the import or the save fails. The one slot is a triangle
        // inside the 40 × 30 picture.
        WorkspaceController c;
        ProjectKeeper project(c);
        if (!importAndWait(c, {savedPicture(busyPicture(40, 30, 1), QStringLiteral("small.png"))}))
            return {};
        c.changeSlots(c.activeId(), [](QList<Slot> s) {
            return s << Slot{newId(), QStringLiteral("SOLT 1"), {{1, 1}, {20, 1}, {20, 20}}, {}};
        });
        const QString file = path(QStringLiteral("small.tarmelo"));
        if (!saveProject(project, file))
            return {};
        return readBytes(file);
    }

private Q_SLOTS:
    // Three screenshots (PNG, JPEG, WebP) with slots, layers from a file and from a preset, shapes,
    // an uploaded logo and settings of their own: reopened, every map is the same to the pixel.
    void roundTripRendersTheSameMaps() {
        // A preset picture is written under assets/presets beside the executable before the preset
        // layer is added, and removed at the end.
        QDir assets(QCoreApplication::applicationDirPath());
        assets.mkpath(QStringLiteral("assets/presets"));
        const QString preset = assets.filePath(QStringLiteral("assets/presets/Garage_ico.png"));
        QVERIFY(busyPicture(26, 20, 9).save(preset));

        WorkspaceController c;
        ProjectKeeper project(c);
        QVERIFY(importAndWait(c, {savedPicture(busyPicture(320, 200, 1), QStringLiteral("一号.png")),
                                  savedPicture(busyPicture(300, 180, 2), QStringLiteral("two.jpg")),
                                  savedPicture(busyPicture(256, 160, 3), QStringLiteral("three.webp"))}));
        // The logo is a blob handle. It is released only after its bytes have been compared with
        // the reopened project's.
        const QString logo = makeBlob(readBytes(savedPicture(busyPicture(48, 24, 4), QStringLiteral("logo.png"))));
        for (int i = 0; i < 3; ++i) {
            const QString id = c.images()[i].id;
            c.setActiveImage(id);
            c.changeSlots(id, [](QList<Slot> s) {
                // Three quadrilaterals 60 px apart, with fractional corners such as 10.25 and
                // 62.125 that the file must keep exactly for slots == to hold. Only k == 1 sets
                // the optional point.
                for (int k = 0; k < 3; ++k) {
                    const double x = 60.0 * k;
                    s << Slot{newId(),
                              QStringLiteral("SOLT %1").arg(k + 1),
                              {{10.25 + x, 60}, {55.5 + x, 62.125}, {50 + x, 110}, {12 + x, 105}},
                              k == 1 ? std::optional<Point>(Point{3.5, -7.25}) : std::nullopt};
                }
                return s;
            });
            QSignalSpy added(&c, &WorkspaceController::layersAdded);
            c.addLayersFromFiles({savedPicture(busyPicture(60, 40, 5 + i), QStringLiteral("layer%1.png").arg(i))});
            QVERIFY(added.wait(10000));
            c.addPresetLayer(QStringLiteral("garage"));
            LayerPatch patch;
            // Opacity, stroke width and stroke colour all move off their defaults, so the layer
            // comparison after reopening covers them.
            patch.opacity = 0.7;
            patch.strokeWidth = 2;
            patch.strokeColor = QStringLiteral("#00ff00");
            c.patchLayer(c.activeImage()->overlays[0].id, patch);
            c.changeShapes(id, [](QList<Shape> s) {
                Shape arrow;
                arrow.id = newId();
                arrow.kind = QStringLiteral("arrow");
                arrow.x = 30;
                arrow.y = 120;
                arrow.width = 90;
                arrow.height = 40;
                arrow.diag = QStringLiteral("trbl");
                arrow.strokeColor = QStringLiteral("#ffd23f");
                arrow.strokeWidth = 5;
                return s << arrow;
            });
            MapSettingsPatch settings;
            settings.activityName = QStringLiteral("车队 #%1").arg(i + 1);
            // Only the middle image gets a blue fill and only the third the logo, so the reopened
            // settings must be kept per image.
            settings.fillColor = i == 1 ? QStringLiteral("#2266aa") : QStringLiteral("#d11f2a");
            if (i == 2) {
                settings.logoImage = logo;
                settings.logoName = QStringLiteral("logo.png");
            }
            c.updateSettings(settings);
        }
        // With the middle image active, activeId has a value the reopened queue must reproduce.
        c.setActiveImage(c.images()[1].id);
        QVERIFY(project.isModified());

        const QString file = path(QStringLiteral("周五车队.tarmelo"));
        QVERIFY(saveProject(project, file));
        QVERIFY(!project.isModified());
        // The display name is the file name without its .tarmelo suffix.
        QCOMPARE(project.displayName(), QStringLiteral("周五车队"));

        WorkspaceController fresh;
        ProjectKeeper freshProject(fresh);
        // An empty text means the project opened; any refusal message fails this check.
        QCOMPARE(openProject(freshProject, file), QString());
        QCOMPARE(fresh.images().size(), 3);
        QCOMPARE(fresh.activeId(), c.activeId());
        QVERIFY(!freshProject.isModified());
        QCOMPARE(freshProject.path(), file);
        for (int i = 0; i < 3; ++i) {
            const ImageDocument& was = c.images()[i];
            const ImageDocument& is = fresh.images()[i];
            QCOMPARE(is.id, was.id);
            QCOMPARE(is.fileName, was.fileName);
            QVERIFY(is.slots == was.slots);
            QVERIFY(is.shapes == was.shapes);
            QCOMPARE(is.overlays.size(), was.overlays.size());
            for (qsizetype k = 0; k < is.overlays.size(); ++k) {
                // Blob handles are made per run, so only whether src is a blob is compared. src is
                // then copied over so the rest of the layer can be compared exactly.
                Layer layer = is.overlays[k];
                QCOMPARE(isBlob(layer.src), isBlob(was.overlays[k].src));
                layer.src = was.overlays[k].src;  // a handle of this run
                QVERIFY(layer == was.overlays[k]);
            }
            QCOMPARE(readSource(is.src), readSource(was.src));  // the original bytes
            QCOMPARE(is.bitmap, was.bitmap);
            // Each map is rendered with its own settings and compared pixel for pixel, which
            // covers the settings too.
            const QImage before = renderMapImage(was, was.settings);
            const QImage after = renderMapImage(is, is.settings);
            QVERIFY(!before.isNull());
            QCOMPARE(after, before);
        }
        QCOMPARE(readSource(*fresh.images()[2].settings.logoImage), readSource(logo));
        QCOMPARE(fresh.images()[2].settings.logoName, std::optional<QString>(QStringLiteral("logo.png")));
        // Opening is one step: undone, the queue is as it was before.
        fresh.undo();
        QVERIFY(fresh.images().isEmpty());
        // The undo also clears the keeper's path.
        QVERIFY(freshProject.path().isEmpty());
        releaseBlob(logo);
        QFile::remove(preset);
    }

    // The label fitting and the banner's place are kept; files written before they existed open
    // with fitted labels and the banner over the picture.
    void labelFitAndBannerPlaceAreKept() {
        WorkspaceController c;
        ProjectKeeper project(c);
        QVERIFY(importAndWait(c, {savedPicture(busyPicture(40, 30, 1), QStringLiteral("small.png"))}));
        MapSettingsPatch patch;
        patch.labelFit = false;
        patch.bannerAbove = true;
        c.updateSettings(patch);
        const QString file = path(QStringLiteral("places.tarmelo"));
        QVERIFY(saveProject(project, file));
        WorkspaceController reopened;
        ProjectKeeper reopenedProject(reopened);
        QCOMPARE(openProject(reopenedProject, file), QString());
        QVERIFY(!reopened.activeImage()->settings.labelFit);
        QVERIFY(reopened.activeImage()->settings.bannerAbove);
        // The defaults carry labelFit false as well, so the file must keep them apart from the
        // image's settings.
        QVERIFY(!reopened.state().defaultSettings.labelFit);

        // Both keys are removed from the defaults and from the image's settings, to imitate a file
        // written before they existed.
        Entries entries = entriesOf(readBytes(file));
        QJsonObject manifest = QJsonDocument::fromJson(entries.first().second).object();
        QVERIFY(manifest.value("defaultSettings").toObject().contains("labelFit"));
        QVERIFY(manifest.value("defaultSettings").toObject().contains("bannerAbove"));
        const auto strip = [](QJsonObject settings) {
            settings.remove("labelFit");
            settings.remove("bannerAbove");
            return settings;
        };
        manifest["defaultSettings"] = strip(manifest.value("defaultSettings").toObject());
        QJsonArray images = manifest.value("images").toArray();
        QJsonObject image = images[0].toObject();
        image["settings"] = strip(image.value("settings").toObject());
        images[0] = image;
        manifest["images"] = images;
        entries[0].second = QJsonDocument(manifest).toJson();
        const QString older = path(QStringLiteral("older.tarmelo"));
        writeBytes(older, zipOf(entries));
        WorkspaceController old;
        ProjectKeeper oldProject(old);
        QCOMPARE(openProject(oldProject, older), QString());
        // Without the keys the reopened project gets labelFit true and bannerAbove false, the
        // opposite of the values saved above.
        QVERIFY(old.activeImage()->settings.labelFit);
        QVERIFY(!old.activeImage()->settings.bannerAbove);
        QVERIFY(old.state().defaultSettings.labelFit);
    }

    void badFilesChangeNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // Many rows share these two messages, so such a row checks the kind of refusal, not its
        // exact cause.
        const QString damaged = QStringLiteral("无法打开：项目文件已损坏或不完整。");
        const QString foreign = QStringLiteral("无法打开：这不是 Tarmelo 项目文件。");

        // Every damaged row starts from this real saved project: entries[0] is the manifest and
        // entries[1] the picture.
        const QByteArray good = smallProject();
        QVERIFY(!good.isEmpty());
        const Entries entries = entriesOf(good);
        QCOMPARE(entries.first().first, QStringLiteral("manifest.json"));
        const QJsonObject manifest = QJsonDocument::fromJson(entries.first().second).object();
        const auto withManifest = [&](const QJsonObject& m) {
            Entries changed = entries;
            changed[0].second = QJsonDocument(m).toJson();
            return zipOf(changed);
        };

        // Cutting to two thirds loses the central directory. Chopping 10 bytes cuts into the end
        // record, which is at least 22 bytes long and is what ZIP readers look for first.
        QTest::newRow("truncated") << good.left(good.size() * 2 / 3) << damaged;
        QTest::newRow("end record cut off") << good.chopped(10) << damaged;
        QByteArray flipped = good;
        const qsizetype png = flipped.indexOf("IDAT");
        QVERIFY(png > 0);
        flipped[png + 12] = char(flipped[png + 12] ^ 0x5a);  // inside the stored picture: its CRC fails
        QTest::newRow("wrong CRC") << flipped << damaged;
        // The manifest breaks off mid-string, so JSON parsing fails.
        QTest::newRow("manifest is not JSON") << zipOf({{"manifest.json", "{ \"format\": \"tarmelo-proj"}}) << damaged;
        // Only the manifest is kept, so the picture it names is absent.
        QTest::newRow("picture entry missing") << zipOf({entries.first()}) << damaged;
        // These three rows escape the folder in different ways: a parent part, an absolute path,
        // and backslash parents. The message repeats the offending name.
        QTest::newRow("entry named ../x")
            << zipOf(entries + Entries{{"../x", "escape"}})
            << QStringLiteral("无法打开：项目文件中有指向其文件夹之外的条目（../x），已拒绝。");
        QTest::newRow("entry with an absolute name")
            << zipOf(entries + Entries{{"/etc/x", "escape"}})
            << QStringLiteral("无法打开：项目文件中有指向其文件夹之外的条目（/etc/x），已拒绝。");
        QTest::newRow("entry named ..\\x")
            << zipOf(entries + Entries{{"pictures\\..\\..\\x", "escape"}})
            << QStringLiteral("无法打开：项目文件中有指向其文件夹之外的条目（pictures\\..\\..\\x），已拒绝。");
        // The header alone claims 30000 × 30000, and the manifest's width and height agree with
        // it. Only the picture's claimed size is out of line, and the row expects the
        // unreadable-picture message naming small.png.
        Entries huge = entries;
        huge[1].second = hugePngHeader();
        QJsonObject hugeManifest = manifest;
        QJsonArray images = hugeManifest.value("images").toArray();
        QJsonObject image = images[0].toObject();
        image["width"] = 30000;
        image["height"] = 30000;
        images[0] = image;
        hugeManifest["images"] = images;
        huge[0].second = QJsonDocument(hugeManifest).toJson();
        QTest::newRow("30000 x 30000 picture header")
            << zipOf(huge) << QStringLiteral("无法打开：项目中的图片「small.png」无法读取。");
        QJsonObject newer = manifest;
        // One past the version this build writes.
        newer["version"] = kProjectFormatVersion + 1;
        QTest::newRow("future version") << withManifest(
            newer) << QStringLiteral("无法打开：这个项目由更新版本的 Tarmelo 保存，请先更新程序。");
        QJsonObject handle = manifest;
        QJsonArray handleImages = handle.value("images").toArray();
        QJsonObject handleImage = handleImages[0].toObject();
        // The picture names a blob handle instead of an archive entry. Handles belong to the run
        // that made them, so this counts as damage.
        handleImage["picture"] = QStringLiteral("blob:0f0f0f0f-0000-4000-8000-000000000000");
        handleImages[0] = handleImage;
        handle["images"] = handleImages;
        QTest::newRow("picture named by a handle of another run") << withManifest(handle) << damaged;
        QJsonObject wrongType = manifest;
        // images must be an array; a string is refused as damage.
        wrongType["images"] = QStringLiteral("none");
        QTest::newRow("images of the wrong type") << withManifest(wrongType) << damaged;
        // The foreign message covers input that is no project at all: a PNG, a ZIP without
        // manifest.json, a manifest with another format, and zero bytes.
        QTest::newRow("a picture, not a project") << readBytes(savedPicture(busyPicture(8, 8, 1), "p.png")) << foreign;
        QTest::newRow("a ZIP without a manifest") << zipOf({{"readme.txt", "hello"}}) << foreign;
        QJsonObject other = manifest;
        other["format"] = QStringLiteral("something-else");
        QTest::newRow("another program's manifest") << withManifest(other) << foreign;
        QTest::newRow("empty file") << QByteArray() << foreign;

        // Coordinates past a thousand times the picture would overflow the drawing code's pixels.
        const QString outOfRange = QStringLiteral("无法打开：项目中有超出合理范围的坐标或尺寸。");
        // This is the real picture entry's name, so the added layer points at an entry that
        // exists.
        const QString picture = QJsonDocument::fromJson(entries.first().second)
                                    .object()["images"]
                                    .toArray()[0]
                                    .toObject()["picture"]
                                    .toString();
        // One item is appended to the named list of the first image; the rest of the valid
        // manifest is left as it was.
        const auto withItem = [&](const char* list, QJsonObject item) {
            QJsonObject m = manifest;
            QJsonArray images = m["images"].toArray();
            QJsonObject image = images[0].toObject();
            QJsonArray items = image[QLatin1String(list)].toArray();
            items.append(item);
            image[QLatin1String(list)] = items;
            images[0] = image;
            m["images"] = images;
            return withManifest(m);
        };
        // The base layer and shape use small, in-range values, so only the field that with()
        // replaces is out of range.
        const QJsonObject layer{{"id", "l"}, {"name", "logo"}, {"src", picture}, {"picture", picture}, {"x", 1},
                                {"y", 1},    {"width", 4},     {"height", 4},    {"visible", true}};
        const QJsonObject shape{{"id", "r"},
                                {"kind", "rect"},
                                {"x", 1},
                                {"y", 1},
                                {"width", 3},
                                {"height", 2},
                                {"diag", "tlbr"},
                                {"strokeColor", "#ffffff"},
                                {"strokeWidth", 2},
                                {"fillColor", "#000000"},
                                {"fillOpacity", 0.5}};
        const auto with = [](QJsonObject o, const char* key, double v) {
            o[QLatin1String(key)] = v;
            return o;
        };
        // 1000 × 40 = 40000, so 1e10, -1e10 and 1e300 all lie far past the small 40 × 30 picture;
        // negative sizes are refused too.
        QTest::newRow("layer at x 1e10") << withItem("overlays", with(layer, "x", 1e10)) << outOfRange;
        QTest::newRow("layer of height -1e10") << withItem("overlays", with(layer, "height", -1e10)) << outOfRange;
        QTest::newRow("layer stroke 1e10") << withItem("overlays", with(layer, "strokeWidth", 1e10)) << outOfRange;
        QTest::newRow("shape at x 1e10") << withItem("shapes", with(shape, "x", 1e10)) << outOfRange;
        QTest::newRow("shape stroke 1e300") << withItem("shapes", with(shape, "strokeWidth", 1e300)) << outOfRange;
        QTest::newRow("slot point at -1e10") << withItem(
            "slots", QJsonObject{{"id", "far"},
                                 {"label", "X"},
                                 {"points", QJsonArray{QJsonArray{1, 1}, QJsonArray{-1e10, 1}, QJsonArray{5, 5}}}})
                                             << outOfRange;
        // The label size is checked in the default settings as well as in the images.
        QJsonObject bigLabels = manifest;
        QJsonObject defaults = bigLabels["defaultSettings"].toObject();
        defaults["labelSize"] = 1e12;
        bigLabels["defaultSettings"] = defaults;
        QTest::newRow("label size 1e12") << withManifest(bigLabels) << outOfRange;

        // Pictures that are no pictures are refused from their first bytes.
        Entries zeros = entries;
        // 64 << 20 = 67108864 zero bytes that compress to little. badFilesChangeNothing then holds
        // the peak growth for this row under 48 MB.
        zeros[1].second = QByteArray(64 << 20, '\0');
        QTest::newRow("a zero-filled picture entry")
            << zipOf(zeros) << QStringLiteral("无法打开：项目中的图片「small.png」无法读取。");
    }
    // An imported picture and a slot go in first, so a refusal that touched the queue would differ
    // from before.
    void badFilesChangeNothing() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString file = path(QStringLiteral("bad.tarmelo"));
        writeBytes(file, bytes);

        WorkspaceController c;
        ProjectKeeper project(c);
        QVERIFY(importAndWait(c, {savedPicture(busyPicture(40, 30, 2), QStringLiteral("open.png"))}));
        c.changeSlots(c.activeId(), [](QList<Slot> s) {
            return s << Slot{newId(), QStringLiteral("A"), {{0, 0}, {5, 0}, {5, 5}}, {}};
        });
        const WorkspaceState before = c.state();
        const int steps = c.undoStack()->count();
        // Exactly one alert is expected per refusal, carrying the same text as openFailed.
        QSignalSpy alerts(&c, &WorkspaceController::alertRequested);
        // However large the file's claims, refusing it costs little memory.
        QString got;
        // The growth is measured over the whole open and wait, so work that finishes after open()
        // returns counts too.
        const qint64 growth = peakMemoryGrowth([&] { got = openProject(project, file); });
        QCOMPARE(got, message);
        QVERIFY2(growth < (qint64(48) << 20), qPrintable(QStringLiteral("peak grew by %1 MB").arg(growth >> 20)));
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().first().toString(), message);
        // Documents, active image, undo history and path all stay as they were: a refused file
        // pushes no step and takes no path.
        QVERIFY(!documentsDiffer(c.state(), before));
        QCOMPARE(c.activeId(), before.activeId);
        QCOMPARE(c.undoStack()->count(), steps);
        QVERIFY(project.path().isEmpty());
    }

    // A save that cannot be written says so and leaves the file that was there before whole.
    void failedSaveKeepsTheEarlierFile() {
        WorkspaceController c;
        ProjectKeeper project(c);
        QVERIFY(importAndWait(c, {savedPicture(busyPicture(40, 30, 3), QStringLiteral("keep.png"))}));
        const QString file = path(QStringLiteral("keep.tarmelo"));
        QVERIFY(saveProject(project, file));
        const QByteArray earlier = readBytes(file);

        c.changeSlots(c.activeId(), [](QList<Slot> s) {
            return s << Slot{newId(), QStringLiteral("B"), {{0, 0}, {5, 0}, {5, 5}}, {}};
        });
        QSignalSpy failed(&project, &ProjectKeeper::saveFailed);
        // A folder where the file should be: no file can take its place.
        const QString blocked = path(QStringLiteral("blocked.tarmelo"));
        // The folder holds a file, so it is not empty and cannot be removed or replaced by a
        // rename.
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
        project.saveAs(blocked);
        QVERIFY(failed.wait(20000));
        QVERIFY(failed.first().first().toString().startsWith(QStringLiteral("无法保存项目：")));
        // After the failed saveAs, the earlier path, the modified flag and the earlier file's
        // bytes all stay as they were.
        QVERIFY(project.isModified());
        QCOMPARE(project.path(), file);
        QCOMPARE(readBytes(file), earlier);
    }

    // A full disk names its cause: read before the half-written file is cancelled.
    void aFullDiskSaysSo() {
        ProjectContent content;
        ImageDocument doc;
        doc.id = QStringLiteral("d");
        doc.src = QStringLiteral("blob:none");
        // 200 × 150 pixels of the busy pattern are expected to encode past the 4096 bytes
        // FullDiskFile accepts, so the write fails partway.
        doc.bitmap = busyPicture(200, 150, 4);
        doc.width = 200;
        doc.height = 150;
        content.state.images << doc;
        const QString file = path(QStringLiteral("full.tarmelo"));
        // FullDiskFile is a QSaveFile, which replaces the target only on commit, so a failed write
        // must leave "earlier" on disk.
        writeBytes(file, "earlier");
        FullDiskFile out(file);
        // Unbuffered, the failure meets the archive writer mid-entry, as a full disk does.
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // value_or gives a marker when no error is reported, so an unexpected success fails the
        // check below with a readable reason.
        const QString reason = writeProject(out, content).value_or(QStringLiteral("<written>"));
        QVERIFY2(reason.startsWith(QStringLiteral("磁盘空间不足")), qPrintable(reason));
        QCOMPARE(readBytes(file), QByteArray("earlier"));
    }

    // Six 16384 × 16384 pictures in a few kilobytes would take 6 GB decoded: refused with the
    // bill before any is decoded, costing next to nothing. Within the budget, the same reader
    // opens a project.
    void projectsPastTheMemoryBudgetAreRefused() {
        const QByteArray good = smallProject();
        Entries entries = entriesOf(good);
        QJsonObject manifest = QJsonDocument::fromJson(entries.first().second).object();
        QJsonArray images;
        // Decoded, each picture takes 16384 × 16384 × 4 bytes = 2^30, so six need 6 × 2^30, which
        // the message gives as about 6.0 GB.
        const QByteArray bomb = blackPng(16384, 16384);
        QVERIFY(bomb.size() < 64 * 1024);
        Entries bombs;
        for (int i = 0; i < 6; ++i) {
            const QString entry = QStringLiteral("pictures/%1.png").arg(i + 1);
            QJsonObject image = manifest["images"].toArray()[0].toObject();
            // Each copy gets its own id and its own entry, pictures/1.png to pictures/6.png, and
            // no slots.
            image["id"] = QStringLiteral("image-%1").arg(i);
            image["picture"] = entry;
            image["width"] = 16384;
            image["height"] = 16384;
            image["slots"] = QJsonArray();
            images.append(image);
            bombs.append({entry, bomb});
        }
        manifest["images"] = images;
        QByteArray archive =
            zipOf(Entries{{QStringLiteral("manifest.json"), QJsonDocument(manifest).toJson()}} + bombs);
        QVERIFY(archive.size() < 512 * 1024);

        ProjectReadResult result;
        const qint64 growth = peakMemoryGrowth([&] {
            QBuffer buffer(&archive);
            buffer.open(QIODevice::ReadOnly);
            // qint64(2) << 30 is a 2^30 × 2 byte budget, a third of what the six pictures need.
            result = readProject(&buffer, qint64(2) << 30);
        });
        QVERIFY(!result.content);
        QCOMPARE(result.error, QStringLiteral("项目过大：需要约 6.0 GB 内存"));
        // Decoding even one picture would add about 1 GiB, so this 64 MB bound shows the refusal
        // came from the declared sizes alone.
        QVERIFY2(growth < (qint64(64) << 20), qPrintable(QStringLiteral("peak grew by %1 MB").arg(growth >> 20)));

        // An entry whose stream runs far past what the archive's directory says is read only as far
        // as that: the project opens with the announced bytes, at the cost of those alone.
        QByteArray longer = entries[1].second;
        const qsizetype honestSize = longer.size();
        // 256 << 20 = 268435456 zero bytes follow the real picture; deflated, they keep the
        // archive under 4 MB.
        longer.append(QByteArray(256 << 20, '\0'));
        QByteArray lying = zipWithLyingEntry({entries.first()}, entries[1].first, longer, honestSize);
        // The 256 MB source is freed before measuring, so it stays out of the peak.
        longer.clear();
        longer.squeeze();
        QVERIFY(lying.size() < (4 << 20));
        const qint64 lyingGrowth = peakMemoryGrowth([&] {
            QBuffer buffer(&lying);
            buffer.open(QIODevice::ReadOnly);
            result = readProject(&buffer, qint64(2) << 30);
        });
        QVERIFY2(result.content, qPrintable(result.error));
        // The picture read equals the honest bytes exactly: reading stopped at the announced size,
        // and the trailing data was not taken as damage.
        QCOMPARE(result.content->pictures.value(entries[1].first), entries[1].second);
        QVERIFY2(lyingGrowth < (qint64(64) << 20),
                 qPrintable(QStringLiteral("peak grew by %1 MB").arg(lyingGrowth >> 20)));

        QByteArray small = good;
        QBuffer buffer(&small);
        buffer.open(QIODevice::ReadOnly);
        // A 1 << 20 budget opens the small project. With 4096 its need of a few kilobytes is
        // refused and still shown as 0.1 GB.
        QVERIFY(readProject(&buffer, qint64(1) << 20).content);
        // seek(0) rewinds the buffer the first read consumed.
        buffer.seek(0);
        QCOMPARE(readProject(&buffer, 4096).error, QStringLiteral("项目过大：需要约 0.1 GB 内存"));
    }

    // Only relative names made of non-empty parts separated by / pass, and a trailing / is allowed
    // for folder entries. Names with '.', '..', empty parts, a backslash, a leading / or a drive
    // letter fail, and so does the empty name.
    void entryNamesStayInTheirFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("manifest") << "manifest.json" << true;
        QTest::newRow("picture") << "pictures/1.png" << true;
        QTest::newRow("folder entry") << "pictures/" << true;
        QTest::newRow("parent") << "../x" << false;
        QTest::newRow("parent inside") << "pictures/../../x" << false;
        QTest::newRow("absolute") << "/x" << false;
        QTest::newRow("drive") << "C:/x" << false;
        QTest::newRow("backslash") << "pictures\\x" << false;
        QTest::newRow("dot part") << "./x" << false;
        QTest::newRow("empty part") << "pictures//x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void entryNamesStayInTheirFolder() {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(isSafeEntryName(name), safe);
    }
};

QTEST_MAIN(TestProjectFile)
#include "test_project_file.moc"
