// Project files on disk: a saved queue opens in a fresh controller and renders the very same maps;
// damaged, foreign, newer and unsafe files are refused with a message and change nothing.
#include "core/sources.h"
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

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A ZIP archive of the entries, in order, written with the same library the program reads with.
QByteArray zipOf(const Entries& entries) {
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

QImage busyPicture(int w, int h, int seed) {
    QImage picture(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + seed * 40) % 256, (y * 5 + seed * 90) % 256, (x * y + seed) % 256));
    return picture;
}

}  // namespace

class TestProjectFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString savedPicture(const QImage& picture, const QString& name) {
        const QString file = path(name);
        if (!picture.save(file))
            qWarning() << "cannot write" << file;
        return file;
    }

    bool saveProject(WorkspaceController& c, const QString& file) {
        QSignalSpy saved(&c.project(), &ProjectKeeper::saved);
        c.project().saveAs(file);
        return saved.wait(20000);
    }

    // Opens and waits for the outcome: the message of a refusal, or an empty text.
    QString openProject(WorkspaceController& c, const QString& file) {
        QSignalSpy opened(&c.project(), &ProjectKeeper::opened);
        QSignalSpy failed(&c.project(), &ProjectKeeper::openFailed);
        c.project().open(file);
        if (!QTest::qWaitFor([&] { return !opened.isEmpty() || !failed.isEmpty(); }, 20000)) {
            QTest::qFail("the project did not open nor fail in time", __FILE__, __LINE__);
            return QStringLiteral("timeout");
        }
        return failed.isEmpty() ? QString() : failed.first().first().toString();
    }

    // The saved bytes of a small valid project, the base of the damaged ones.
    QByteArray smallProject() {
        WorkspaceController c;
        if (!importAndWait(c, {savedPicture(busyPicture(40, 30, 1), QStringLiteral("small.png"))}))
            return {};
        c.changeSlots(c.activeId(), [](QList<Slot> s) {
            return s << Slot{newId(), QStringLiteral("SOLT 1"), {{1, 1}, {20, 1}, {20, 20}}, {}};
        });
        const QString file = path(QStringLiteral("small.tarmelo"));
        if (!saveProject(c, file))
            return {};
        return readBytes(file);
    }

private Q_SLOTS:
    // Three screenshots (PNG, JPEG, WebP) with slots, layers from a file and from a preset, shapes,
    // an uploaded logo and settings of their own: reopened, every map is the same to the pixel.
    void roundTripRendersTheSameMaps() {
        QDir assets(QCoreApplication::applicationDirPath());
        assets.mkpath(QStringLiteral("assets/presets"));
        const QString preset = assets.filePath(QStringLiteral("assets/presets/Garage_ico.png"));
        QVERIFY(busyPicture(26, 20, 9).save(preset));

        WorkspaceController c;
        QVERIFY(importAndWait(c, {savedPicture(busyPicture(320, 200, 1), QStringLiteral("一号.png")),
                                  savedPicture(busyPicture(300, 180, 2), QStringLiteral("two.jpg")),
                                  savedPicture(busyPicture(256, 160, 3), QStringLiteral("three.webp"))}));
        const QString logo = makeBlob(readBytes(savedPicture(busyPicture(48, 24, 4), QStringLiteral("logo.png"))));
        for (int i = 0; i < 3; ++i) {
            const QString id = c.images()[i].id;
            c.setActiveImage(id);
            c.changeSlots(id, [](QList<Slot> s) {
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
            settings.fillColor = i == 1 ? QStringLiteral("#2266aa") : QStringLiteral("#d11f2a");
            if (i == 2) {
                settings.logoImage = logo;
                settings.logoName = QStringLiteral("logo.png");
            }
            c.updateSettings(settings);
        }
        c.setActiveImage(c.images()[1].id);
        QVERIFY(c.project().isModified());

        const QString file = path(QStringLiteral("周五车队.tarmelo"));
        QVERIFY(saveProject(c, file));
        QVERIFY(!c.project().isModified());
        QCOMPARE(c.project().displayName(), QStringLiteral("周五车队"));

        WorkspaceController fresh;
        QCOMPARE(openProject(fresh, file), QString());
        QCOMPARE(fresh.images().size(), 3);
        QCOMPARE(fresh.activeId(), c.activeId());
        QVERIFY(!fresh.project().isModified());
        QCOMPARE(fresh.project().path(), file);
        for (int i = 0; i < 3; ++i) {
            const ImageDocument& was = c.images()[i];
            const ImageDocument& is = fresh.images()[i];
            QCOMPARE(is.id, was.id);
            QCOMPARE(is.fileName, was.fileName);
            QVERIFY(is.slots == was.slots);
            QVERIFY(is.shapes == was.shapes);
            QCOMPARE(is.overlays.size(), was.overlays.size());
            for (qsizetype k = 0; k < is.overlays.size(); ++k) {
                Layer layer = is.overlays[k];
                QCOMPARE(isBlob(layer.src), isBlob(was.overlays[k].src));
                layer.src = was.overlays[k].src;  // a handle of this run
                QVERIFY(layer == was.overlays[k]);
            }
            QCOMPARE(readSource(is.src), readSource(was.src));  // the original bytes
            QCOMPARE(is.bitmap, was.bitmap);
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
        QVERIFY(fresh.project().path().isEmpty());
        releaseBlob(logo);
        QFile::remove(preset);
    }

    // The label fitting and the banner's place are kept; files written before they existed open
    // with fitted labels and the banner over the picture.
    void labelFitAndBannerPlaceAreKept() {
        WorkspaceController c;
        QVERIFY(importAndWait(c, {savedPicture(busyPicture(40, 30, 1), QStringLiteral("small.png"))}));
        MapSettingsPatch patch;
        patch.labelFit = false;
        patch.bannerAbove = true;
        c.updateSettings(patch);
        const QString file = path(QStringLiteral("places.tarmelo"));
        QVERIFY(saveProject(c, file));
        WorkspaceController reopened;
        QCOMPARE(openProject(reopened, file), QString());
        QVERIFY(!reopened.activeImage()->settings.labelFit);
        QVERIFY(reopened.activeImage()->settings.bannerAbove);
        QVERIFY(!reopened.state().defaultSettings.labelFit);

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
        QCOMPARE(openProject(old, older), QString());
        QVERIFY(old.activeImage()->settings.labelFit);
        QVERIFY(!old.activeImage()->settings.bannerAbove);
        QVERIFY(old.state().defaultSettings.labelFit);
    }

    void badFilesChangeNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString damaged = QStringLiteral("无法打开：项目文件已损坏或不完整。");
        const QString foreign = QStringLiteral("无法打开：这不是 Tarmelo 项目文件。");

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

        QTest::newRow("truncated") << good.left(good.size() * 2 / 3) << damaged;
        QTest::newRow("end record cut off") << good.chopped(10) << damaged;
        QByteArray flipped = good;
        const qsizetype png = flipped.indexOf("IDAT");
        QVERIFY(png > 0);
        flipped[png + 12] = char(flipped[png + 12] ^ 0x5a);  // inside the stored picture: its CRC fails
        QTest::newRow("wrong CRC") << flipped << damaged;
        QTest::newRow("manifest is not JSON") << zipOf({{"manifest.json", "{ \"format\": \"tarmelo-proj"}}) << damaged;
        QTest::newRow("picture entry missing") << zipOf({entries.first()}) << damaged;
        QTest::newRow("entry named ../x")
            << zipOf(entries + Entries{{"../x", "escape"}})
            << QStringLiteral("无法打开：项目文件中有指向其文件夹之外的条目（../x），已拒绝。");
        QTest::newRow("entry with an absolute name")
            << zipOf(entries + Entries{{"/etc/x", "escape"}})
            << QStringLiteral("无法打开：项目文件中有指向其文件夹之外的条目（/etc/x），已拒绝。");
        QTest::newRow("entry named ..\\x")
            << zipOf(entries + Entries{{"pictures\\..\\..\\x", "escape"}})
            << QStringLiteral("无法打开：项目文件中有指向其文件夹之外的条目（pictures\\..\\..\\x），已拒绝。");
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
        newer["version"] = kProjectFormatVersion + 1;
        QTest::newRow("future version") << withManifest(
            newer) << QStringLiteral("无法打开：这个项目由更新版本的 Tarmelo 保存，请先更新程序。");
        QJsonObject handle = manifest;
        QJsonArray handleImages = handle.value("images").toArray();
        QJsonObject handleImage = handleImages[0].toObject();
        handleImage["picture"] = QStringLiteral("blob:0f0f0f0f-0000-4000-8000-000000000000");
        handleImages[0] = handleImage;
        handle["images"] = handleImages;
        QTest::newRow("picture named by a handle of another run") << withManifest(handle) << damaged;
        QJsonObject wrongType = manifest;
        wrongType["images"] = QStringLiteral("none");
        QTest::newRow("images of the wrong type") << withManifest(wrongType) << damaged;
        QTest::newRow("a picture, not a project") << readBytes(savedPicture(busyPicture(8, 8, 1), "p.png")) << foreign;
        QTest::newRow("a ZIP without a manifest") << zipOf({{"readme.txt", "hello"}}) << foreign;
        QJsonObject other = manifest;
        other["format"] = QStringLiteral("something-else");
        QTest::newRow("another program's manifest") << withManifest(other) << foreign;
        QTest::newRow("empty file") << QByteArray() << foreign;
    }
    void badFilesChangeNothing() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString file = path(QStringLiteral("bad.tarmelo"));
        writeBytes(file, bytes);

        WorkspaceController c;
        QVERIFY(importAndWait(c, {savedPicture(busyPicture(40, 30, 2), QStringLiteral("open.png"))}));
        c.changeSlots(c.activeId(), [](QList<Slot> s) {
            return s << Slot{newId(), QStringLiteral("A"), {{0, 0}, {5, 0}, {5, 5}}, {}};
        });
        const WorkspaceState before = c.state();
        const int steps = c.undoStack()->count();
        QSignalSpy alerts(&c, &WorkspaceController::alertRequested);
        QCOMPARE(openProject(c, file), message);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().first().toString(), message);
        QVERIFY(!documentsDiffer(c.state(), before));
        QCOMPARE(c.activeId(), before.activeId);
        QCOMPARE(c.undoStack()->count(), steps);
        QVERIFY(c.project().path().isEmpty());
    }

    // A save that cannot be written says so and leaves the file that was there before whole.
    void failedSaveKeepsTheEarlierFile() {
        WorkspaceController c;
        QVERIFY(importAndWait(c, {savedPicture(busyPicture(40, 30, 3), QStringLiteral("keep.png"))}));
        const QString file = path(QStringLiteral("keep.tarmelo"));
        QVERIFY(saveProject(c, file));
        const QByteArray earlier = readBytes(file);

        c.changeSlots(c.activeId(), [](QList<Slot> s) {
            return s << Slot{newId(), QStringLiteral("B"), {{0, 0}, {5, 0}, {5, 5}}, {}};
        });
        QSignalSpy failed(&c.project(), &ProjectKeeper::saveFailed);
        // A folder where the file should be: no file can take its place.
        const QString blocked = path(QStringLiteral("blocked.tarmelo"));
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
        c.project().saveAs(blocked);
        QVERIFY(failed.wait(20000));
        QVERIFY(failed.first().first().toString().startsWith(QStringLiteral("无法保存项目：")));
        QVERIFY(c.project().isModified());
        QCOMPARE(c.project().path(), file);
        QCOMPARE(readBytes(file), earlier);
    }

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
