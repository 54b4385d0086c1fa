// Export: rendered PNGs, the ZIP layout checked by independent readers, and the export flows
// with a save function that records what it was handed.
#include "core/blobs_and_pictures.h"
#include "render/export_flow.h"
#include "render/map_export.h"
#include "render/zip_writer.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QtEndian>

#include <zlib.h>

#include <random>

using namespace tarmelo;

namespace {
// RGB32 has no alpha channel, so every pixel is opaque and comparisons against rgb() values are
// exact.
QImage filled(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// `zip` with every entry's MS-DOS time and date zeroed, in the local and the central headers.
QByteArray withoutTimes(QByteArray zip) {
    const auto u16 = [&](qsizetype at) { return qsizetype(qFromLittleEndian<quint16>(zip.constData() + at)); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(zip.constData() + at); };
    qsizetype at = 0;
    // Walks the local headers while the signature matches: each one takes 30 fixed bytes plus the
    // name length at 26, the extra length at 28 and the size at 18. For example, an entry named
    // "a.png" with no extra field and 10 data bytes moves the walk 30 + 5 + 0 + 10 = 45 bytes.
    // This works only because the sizes sit in the local header itself. The time and date fill
    // bytes 10 to 13.
    for (; at + 30 <= zip.size() && u32(at) == 0x04034b50; at += 30 + u16(at + 26) + u16(at + 28) + u32(at + 18))
        std::fill_n(zip.data() + at + 10, 4, '\0');
    // The central directory follows. Each record takes 46 fixed bytes plus the name, extra and
    // comment lengths at 28, 30 and 32, and its time and date fill bytes 12 to 15. The walk stops
    // at the end-of-directory record, whose signature differs.
    for (; at + 46 <= zip.size() && u32(at) == 0x02014b50; at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32))
        std::fill_n(zip.data() + at + 12, 4, '\0');
    return zip;
}

// The single slot is the quad from 40% to 60% of the width and from 60% to 90% of the height. For
// 2560×1440 that is x 1024 to 1536 and y 864 to 1296, which is why pixel (1280, 1080) in the first
// test lies inside it.
ImageDocument documentOf(const QString& fileName, int w, int h, QColor color) {
    ImageDocument doc;
    doc.id = newId();
    doc.fileName = fileName;
    doc.width = w;
    doc.height = h;
    doc.bitmap = filled(w, h, color);
    Slot slot;
    slot.id = newId();
    slot.label = QStringLiteral("SOLT 1");
    slot.points = {{w * 0.4, h * 0.6}, {w * 0.6, h * 0.6}, {w * 0.6, h * 0.9}, {w * 0.4, h * 0.9}};
    doc.slots = {slot};
    return doc;
}

struct Run {
    // Stays -1 when the process does not finish within 30 s, since run then returns a default Run.
    int exitCode = -1;
    QString output;
};

Run run(const QString& program, const QStringList& args) {
    QProcess process;
    // Merging the channels puts stderr into output, so a failing tool's messages reach the
    // QVERIFY2 text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // An empty path signals that the file could not be opened or was written short.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// Records every save; answers with the error `answer`, or without one as saved under
// "/chosen/" and the offered name.
struct FakeSave {
    struct Call {
        QByteArray data;
        QString name;
    };
    QList<Call> calls;
    std::optional<QString> answer;
    // The lambda captures this, so the FakeSave must outlive every use of the flow's save
    // function. It calls done before returning, so the outcome arrives synchronously.
    SaveFileFn fn() {
        return [this](QByteArray data, QString name, std::function<void(const SaveOutcome&)> done) {
            calls.append({data, name});
            done(answer ? SaveOutcome::failed(*answer) : SaveOutcome::saved(QStringLiteral("/chosen/") + name));
        };
    }
};

// The archive as Python's zipfile reads it: one JSON object per entry.
const char* kZipInspector = R"PY(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
out = []
for i in z.infolist():
    out.append({"name": i.filename, "flag": i.flag_bits, "method": i.compress_type,
                "create_version": i.create_version, "extract_version": i.extract_version,
                "create_system": i.create_system, "external": i.external_attr,
                "date": list(i.date_time), "extra": i.extra.hex(), "size": i.file_size,
                "crc": i.CRC, "data_crc": __import__("zlib").crc32(z.read(i))})
print(json.dumps(out, ensure_ascii=False))
)PY";
}  // namespace

class TestExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exportedPngHasTheScreenshotsSize() {
        ImageDocument doc = documentOf("yard.jpg", 2560, 1440, QColor(40, 120, 40));
        const RenderedMap map = renderMapPng(doc, doc.settings);
        QVERIFY2(map.error.isEmpty(), qPrintable(map.error));
        QTemporaryDir dir;
        const QString path = writeTemp(dir, "map.png", map.png);
        // pngcheck validates the file on its own. "RGB+alpha" shows that the map has an alpha
        // channel even though the screenshot is RGB32.
        const Run check = run("pngcheck", {path});
        QVERIFY2(check.exitCode == 0, qPrintable(check.output));
        QVERIFY2(check.output.contains("2560x1440") && check.output.contains("RGB+alpha"), qPrintable(check.output));
        QImage back;
        QVERIFY(back.loadFromData(map.png, "PNG"));
        QCOMPARE(back.size(), QSize(2560, 1440));
        // Banner 133 px high over the screenshot; the screenshot below it.
        QVERIFY(back.pixel(640, 132) != QColor(40, 120, 40).rgb());
        QCOMPARE(back.pixel(640, 133), QColor(40, 120, 40).rgb());
        QCOMPARE(back.pixel(640, 1439), QColor(40, 120, 40).rgb());
        QVERIFY(back.pixel(1280, 1080) != QColor(40, 120, 40).rgb());  // the slot
    }

    void bannerAboveMakesTheMapTaller() {
        // Grainy asphalt, and a bay reaching the picture's top edge, where an overlaid banner lies.
        ImageDocument doc = documentOf("yard.png", 1920, 1080, Qt::black);
        // A fixed seed gives the same grain on every run. Grain, unlike a flat colour, shows any
        // pixel that was changed, moved or blended.
        QRandomGenerator rng(7);
        for (int y = 0; y < doc.height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(doc.bitmap.scanLine(y));
            for (int x = 0; x < doc.width; ++x)
                line[x] = qRgb(80 + rng.bounded(40), 80 + rng.bounded(40), 90 + rng.bounded(40));
        }
        // The bay starts at y = 0, so with the banner overlaid, its top part would be hidden.
        doc.slots[0].points = {{900, 0}, {990, 0}, {990, 200}, {900, 200}};
        MapSettings s = doc.settings;
        s.bannerAbove = true;
        const QImage map = renderMapImage(doc, s);
        const int banner = 100;  // 1920 × 0.052
        QCOMPARE(map.size(), QSize(1920, 1080 + banner));
        // Below the banner, the screenshot as it is, apart from its one slot.
        const QRect bay = QRect(900, 0, 90, 200).adjusted(-6, -6, 6, 6);
        int changed = 0;
        for (int y = 0; y < doc.height; ++y)
            for (int x = 0; x < doc.width; ++x)
                changed += !bay.contains(x, y) && map.pixel(x, y + banner) != doc.bitmap.pixel(x, y);
        QCOMPARE(changed, 0);
        // The bay is filled right up to the picture's top, and the strip above it is the banner's.
        const QColor inBay = map.pixelColor(945, banner + 8);
        QVERIFY2(inBay.red() > inBay.green() + 40, qPrintable(inBay.name()));
        // The pixel above the bay is inside the banner strip and fully opaque, so the bay does not
        // reach into the banner.
        QCOMPARE(map.pixelColor(960, banner / 2).alpha(), 255);
        QVERIFY(map.pixelColor(5, banner / 2).red() > 100 && map.pixelColor(5, banner / 2).green() < 60);

        // Over the picture (the default), the same banner hides the bay's top.
        const QImage over = renderMapImage(doc, doc.settings);
        QCOMPARE(over.size(), QSize(1920, 1080));
        // The overlaid banner draws the same pixel as the banner above, and the map keeps the
        // screenshot's height.
        QCOMPARE(over.pixel(5, banner / 2), map.pixel(5, banner / 2));
    }

    void picturesAreReadFromTheirSources() {
        ImageDocument doc = documentOf("a.png", 300, 200, Qt::white);
        const QString screenshot = makeBlob(pngOf(filled(150, 100, QColor(0, 0, 200))));
        doc.src = screenshot;
        // With the bitmap empty, the renderer must decode src; the 150×100 blob is scaled up to
        // the document's 300×200.
        doc.bitmap = QImage();  // not decoded: read from src, scaled to the document's size
        doc.settings.showHeader = false;
        Layer fromSource;
        fromSource.src = makeBlob(pngOf(filled(4, 4, QColor(0, 200, 0))));
        // The comma operator sets all four fields in one statement.
        fromSource.x = 10, fromSource.y = 10, fromSource.width = 40, fromSource.height = 40;
        Layer broken = fromSource;
        // An unknown blob: rendering still succeeds and this layer, at x 100 to 140, is left out,
        // so pixel (120, 30) stays the screenshot's blue.
        broken.src = "blob:no-such-picture";
        broken.x = 100;
        doc.overlays = {fromSource, broken};
        QImage image = renderMapImage(doc, doc.settings);
        QCOMPARE(image.size(), QSize(300, 200));
        // With the header turned off, the top right corner shows the screenshot itself.
        QCOMPARE(QColor(image.pixel(299, 10)), QColor(0, 0, 200));
        QCOMPARE(QColor(image.pixel(30, 30)), QColor(0, 200, 0));
        QCOMPARE(QColor(image.pixel(120, 30)), QColor(0, 0, 200));  // left out, nothing reported
        releaseBlob(screenshot);
        releaseBlob(fromSource.src);
    }

    void aMissingLogoFallsBackToThePill() {
        ImageDocument doc = documentOf("a.png", 1920, 300, QColor(10, 10, 10));
        // The logo path leads to no picture, so the map falls back to a pill holding logoText.
        doc.settings.logoImage = "companies/no-such-logo.png";
        doc.settings.logoText = "VUR";
        const QImage image = renderMapImage(doc, doc.settings);
        QVERIFY(qGreen(image.pixel(36, 50)) > 220);  // the white pill at the left margin
    }

    // Three ways to fail: the picture's blob is gone, the size is zero, or the size is 200000 on
    // each side.
    void renderFailuresAreTexts_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("src");
        QTest::newRow("no picture anywhere") << 100 << "blob:gone";
        QTest::newRow("no size") << 0 << "";
        QTest::newRow("absurd size") << 200000 << "";
    }
    void renderFailuresAreTexts() {
        QFETCH(int, width);
        QFETCH(QString, src);
        ImageDocument doc = documentOf("bad.png", 100, 100, Qt::white);
        doc.width = width;
        doc.height = width;
        if (!src.isEmpty()) {
            doc.bitmap = QImage();
            doc.src = src;
        }
        const RenderedMap map = renderMapPng(doc, doc.settings);
        QVERIFY(map.png.isEmpty());
        // The error starts with a fixed prefix and names the file, so it can be shown as it is.
        QVERIFY(map.error.startsWith(QStringLiteral("导出失败")));
        QVERIFY(map.error.contains("bad.png"));
    }

    // FLEVEL, the top two bits of the zlib FLG byte, is 0 below level 2, 1 from 2 to 5, 2 at 6 and
    // 3 above 6. So levels 1, 3, 6 and 9 give 0, 1, 2 and 3.
    void compressionLevelReachesZlib_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("flevel");  // the zlib header's level class
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("3") << 3 << 1;
        QTest::newRow("6") << 6 << 2;
        QTest::newRow("9") << 9 << 3;
    }
    void compressionLevelReachesZlib() {
        QFETCH(int, level);
        QFETCH(int, flevel);
        const QByteArray png = encodePng(filled(64, 64, Qt::red), level);
        // The zlib stream starts right after the first IDAT chunk's type, so its CMF and FLG bytes
        // are at +4 and +5.
        const qsizetype idat = png.indexOf("IDAT");
        QVERIFY(idat > 0);
        const auto cmf = quint8(png[idat + 4]);
        const auto flg = quint8(png[idat + 5]);
        // The CMF low nibble 8 is the deflate method.
        QCOMPARE(cmf & 0x0f, 8);  // deflate
        QCOMPARE(flg >> 6, flevel);
    }

    void archiveReadsBackEverywhere() {
        ZipWriter zip;
        // 21:47:59 at UTC+8 is 13:47:59 UTC. MS-DOS time keeps seconds in 2-second steps, so the
        // readers show 13:47:58, which proves the writer stores UTC.
        const QDateTime when(QDate(2024, 3, 5), QTime(21, 47, 59), QTimeZone(8 * 3600));  // 13:47:59 UTC
        const QByteArray first = pngOf(filled(8, 8, Qt::red));
        const QByteArray replaced = pngOf(filled(9, 9, Qt::blue));
        zip.addEntry(QStringLiteral("shot_车位图.png"), first, when);
        zip.addEntry(QStringLiteral("停车场_车位图.png"), pngOf(filled(3, 3, Qt::green)), when);
        zip.addEntry(QStringLiteral("plain.png"), QByteArray("x"), when);
        // Adding a name again replaces the data but keeps the first position, so five adds leave
        // four entries, the shot first.
        zip.addEntry(QStringLiteral("shot_车位图.png"), replaced, when);  // replaces, keeps its place
        zip.addEntry(QStringLiteral("empty.txt"), QByteArray(), when);
        QCOMPARE(zip.entryCount(), 4);
        QString error;
        const QByteArray archive = zip.archive(&error);
        QVERIFY(error.isEmpty());
        QTemporaryDir dir;
        const QString path = writeTemp(dir, "maps.zip", archive);

        const Run test = run("unzip", {"-t", path});
        QVERIFY2(test.exitCode == 0 && test.output.contains("No errors detected"), qPrintable(test.output));

        const Run info = run("zipinfo", {"-v", path});
        QCOMPARE(info.exitCode, 0);
        // Each count of 4 means every entry has that field: stored, needs version 1.0 to extract,
        // made on FAT by version 2.0, with sizes in the local header and no data descriptor.
        QCOMPARE(info.output.count("compression method:                             none (stored)"), 4);
        QCOMPARE(info.output.count("minimum software version required to extract:   1.0"), 4);
        QCOMPARE(info.output.count("file system or operating system of origin:      MS-DOS, OS/2 or NT FAT"), 4);
        QCOMPARE(info.output.count("version of encoding software:                   2.0"), 4);
        QCOMPARE(info.output.count("extended local header:                          no"), 4);
        QCOMPARE(info.output.count("2024 Mar 5 13:47:58"), 4);
        // 0x7075 is the Info-ZIP Unicode Path extra field.
        QVERIFY2(info.output.contains("A subfield with ID 0x7075 (UTF8 path name)"), qPrintable(info.output));
        QVERIFY(info.output.contains("There is no zipfile comment."));

        const Run py = run("/usr/bin/python3", {"-c", kZipInspector, path});
        QVERIFY2(py.exitCode == 0, qPrintable(py.output));
        const QJsonArray entries = QJsonDocument::fromJson(py.output.toUtf8()).array();
        QCOMPARE(entries.size(), 4);
        const QStringList names{QStringLiteral("shot_车位图.png"), QStringLiteral("停车场_车位图.png"), "plain.png",
                                "empty.txt"};
        for (int i = 0; i < 4; ++i) {
            const QJsonObject e = entries[i].toObject();
            QCOMPARE(e["name"].toString(), names[i]);
            const bool unicode = i < 2;
            // Flag 0x800 (bit 11, UTF-8 names) and the 0x7075 field, hex "7570" in little-endian
            // order, are set only for the two non-ASCII names.
            QCOMPARE(e["flag"].toInt(), unicode ? 0x800 : 0);
            QCOMPARE(e["method"].toInt(), 0);
            QCOMPARE(e["create_version"].toInt(), 20);
            QCOMPARE(e["extract_version"].toInt(), 10);
            QCOMPARE(e["create_system"].toInt(), 0);
            QCOMPARE(e["external"].toInt(), 0);
            QCOMPARE(e["date"].toArray(), (QJsonArray{2024, 3, 5, 13, 47, 58}));
            // The CRC in the header must equal the CRC that Python computes over the data it
            // reads.
            QCOMPARE(e["crc"].toDouble(), e["data_crc"].toDouble());
            QCOMPARE(e["extra"].toString().startsWith("7570"), unicode);
        }
        QCOMPARE(entries[0].toObject()["size"].toInt(), replaced.size());

        // The Unicode Path field holds version 1, the CRC-32 of the name and the name itself.
        const QByteArray name = QStringLiteral("停车场_车位图.png").toUtf8();
        const QByteArray field = QByteArray::fromHex(entries[1].toObject()["extra"].toString().toLatin1());
        // The field holds its id (2 bytes), its size (2), the version (1), the name's CRC-32 (4)
        // and then the name. The name takes 6 CJK characters × 3 + 5 ASCII bytes = 23 bytes, so
        // the size is 28.
        QCOMPARE(qFromLittleEndian<quint16>(field.constData() + 2), quint16(5 + name.size()));
        QCOMPARE(field[4], char(1));
        QCOMPARE(qFromLittleEndian<quint32>(field.constData() + 5),
                 quint32(crc32(0, reinterpret_cast<const Bytef*>(name.constData()), uInt(name.size()))));
        QCOMPARE(field.mid(9), name);
        // Sizes are in the local header itself.
        QCOMPARE(qFromLittleEndian<quint32>(archive.constData() + 18), quint32(replaced.size()));
        QCOMPARE(qFromLittleEndian<quint32>(archive.constData() + 22), quint32(replaced.size()));
    }

    void entryNamesAreCleanedThenDeduplicated_data() {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("stored");
        // high and otherHigh are lone high surrogates and low is a lone low surrogate; none of
        // them forms a valid pair where it is placed.
        const QString high(QChar(0xd800)), otherHigh(QChar(0xdbff)), low(QChar(0xdc00));
        const QString fffd{QChar(QChar::ReplacementCharacter)};
        const QString pair = QString(QChar(0xd83d)) + QChar(0xde9a);  // one character: a lorry
        QTest::newRow("clean names are kept exactly")
            << QStringList{QStringLiteral("停车场 1_车位图.png"), "a.b.png", pair + ".png"}
            << QStringList{QStringLiteral("停车场 1_车位图.png"), "a.b.png", pair + ".png"};
        // Written as "?" before, two different names met as one name twice in the archive.
        QTest::newRow("lone surrogates meet after cleaning")
            << QStringList{"a" + high + ".png", "a" + otherHigh + ".png", "b" + low + high + ".png"}
            << QStringList{"a" + fffd + ".png", "b" + fffd + fffd + ".png"};
        // NUL, tab, DEL and U+0085 each become "_".
        QTest::newRow("nul and controls")
            << QStringList{QString("a") + QChar(0) + "b.png", "c\td\x7f.png", QString("e") + QChar(0x85)}
            << QStringList{"a_b.png", "c_d_.png", "e_"};
        // Only the BOM becomes "_", so the two names stay distinct.
        QTest::newRow("byte-order mark") << QStringList{QString(QChar(0xfeff)) + "a.png", "a.png"}
                                         << QStringList{"_a.png", "a.png"};
        // Both kinds of slash become "_", so the two paths meet as ".._x_y.png" and keep one
        // entry; "/" alone becomes "_".
        QTest::newRow("folders are flattened")
            << QStringList{"../x/y.png", "..\\x\\y.png", "/"} << QStringList{".._x_y.png", "_"};
        // The empty name becomes the same default name as the fourth entry, which replaces it in
        // first place. A name of dots only gets a "_" prefix.
        QTest::newRow("empty and dots only") << QStringList{"", ".", "..", QStringLiteral("未命名")}
                                             << QStringList{QStringLiteral("未命名"), "_.", "_.."};
    }
    void entryNamesAreCleanedThenDeduplicated() {
        QFETCH(QStringList, added);
        QFETCH(QStringList, stored);
        ZipWriter zip;
        for (qsizetype i = 0; i < added.size(); ++i)
            zip.addEntry(added[i], QByteArray::number(i));
        QTemporaryDir dir;
        const QString path = writeTemp(dir, "names.zip", zip.archive());
        const Run py = run("/usr/bin/python3", {"-c", kZipInspector, path});
        QVERIFY2(py.exitCode == 0, qPrintable(py.output));
        QStringList names;
        for (const QJsonValue& e : QJsonDocument::fromJson(py.output.toUtf8()).array())
            names << e.toObject()["name"].toString();
        QCOMPARE(names, stored);
    }

    void randomNamesMakeArchivesEveryReaderAccepts() {
        // Names as a file name might hold them: any UTF-16 units, lone surrogates, NUL, controls,
        // slashes, empty, repeated, or differing only where cleaning makes them alike.
        const QByteArray fixed = qgetenv("TARMELO_ZIP_SEED");
        // The seed is taken from TARMELO_ZIP_SEED when it is set and is random otherwise; why
        // carries it into every failure message.
        const quint32 seed = fixed.isEmpty() ? QRandomGenerator::global()->generate() : fixed.toUInt();
        const QString why = QStringLiteral("seed %1 (TARMELO_ZIP_SEED=%1 repeats it)").arg(seed);
        QRandomGenerator rng(seed);
        // Each unit is drawn from one of nine classes. Case 5 spans U+0080 to U+D7FF, so C1
        // controls such as U+0085 can also appear there.
        const auto unit = [&]() -> QChar {
            switch (rng.bounded(9)) {
            case 0:
                return QChar(0xd800 + rng.bounded(0x400));  // high surrogate
            case 1:
                return QChar(0xdc00 + rng.bounded(0x400));  // low surrogate
            case 2:
                return QChar(rng.bounded(0x20));  // NUL and controls
            case 3:
                // One of seven units: slash, backslash, dot, DEL, U+0085, space or BOM.
                return QChar(u"/\\.\x7f\x85 \xfeff"[rng.bounded(7)]);
            case 4:
                return QChar(0x4e00 + rng.bounded(0x51a6));  // CJK
            case 5:
                return QChar(0x80 + rng.bounded(0xd800 - 0x80));
            case 6:
                return QChar(0xe000 + rng.bounded(0x2000));  // up to the noncharacters U+FFFE, U+FFFF
            default:
                return QChar(u"abcxyz0129_-#."[rng.bounded(14)]);
            }
        };
        const auto name = [&](const QStringList& earlier) -> QString {
            // Kind 0 (1 in 10) is empty. Kinds 1 and 2 repeat an earlier name, exactly or with one
            // unit changed. All others build 1 to 9 items, where 1 in 8 items is a whole surrogate
            // pair of two units.
            const int kind = int(rng.bounded(10));
            if (kind == 0)
                return {};
            if (kind <= 2 && !earlier.isEmpty()) {
                QString again = earlier[rng.bounded(int(earlier.size()))];
                if (kind == 2 && !again.isEmpty())  // one unit swapped for another of its kind
                    again[rng.bounded(int(again.size()))] = unit();
                return again;
            }
            QString text;
            const int length = int(rng.bounded(1, 10));
            for (int i = 0; i < length; ++i) {
                if (rng.bounded(8) == 0)
                    text += QString(QChar(0xd83d)) + QChar(0xde00 + rng.bounded(0x100));  // a whole pair
                else
                    text += unit();
            }
            return text;
        };

        // Empty, dots only, or holding a control, a byte-order mark or a slash.
        const QRegularExpression needsCleaning(QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}-\\x{9f}\\x{feff}/\\\\]|^\\.*$"));
        QTemporaryDir dir;
        QStringList files;
        QList<QStringList> expectedNames;
        QList<QStringList> expectedData;
        const QDateTime when(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);
        // 100 archives, each with 1 to 15 entries.
        for (int round = 0; round < 100; ++round) {
            ZipWriter zip;
            QStringList added, names, data;
            const int count = int(rng.bounded(1, 16));
            for (int i = 0; i < count; ++i) {
                const QString raw = name(added);
                added << raw;
                const QByteArray content = QByteArray::number(round) + '.' + QByteArray::number(i);
                zip.addEntry(raw, content, when);
                // The replacement rule, over the names as stored.
                const QString stored = ZipWriter::entryName(raw);
                const qsizetype at = names.indexOf(stored);
                if (at < 0) {
                    names << stored;
                    data << QString::fromLatin1(content);
                } else {
                    data[at] = QString::fromLatin1(content);
                }
                if (raw.isValidUtf16() && !raw.contains(needsCleaning))
                    QVERIFY2(stored == raw, qPrintable(why));  // nothing to clean: kept as it is
            }
            QString error;
            const QByteArray archive = zip.archive(&error);
            QVERIFY2(error.isEmpty(), qPrintable(error + ", " + why));
            files << writeTemp(dir, QStringLiteral("fuzz-%1.zip").arg(round), archive);
            expectedNames << names;
            expectedData << data;

            // Each archive must also pass unzip's own test.
            const Run test = run("unzip", {"-t", files.last()});
            QVERIFY2(test.exitCode == 0 && test.output.contains("No errors detected"),
                     qPrintable(test.output + "\n" + why));
        }

        // One reader for all archives: each must test clean, its names decode, are distinct and
        // hold nothing a reader cuts, hides or takes for a folder.
        const char* checker = R"PY(
import json, sys, unicodedata, zipfile
out = []
for path in sys.argv[1:]:
    z = zipfile.ZipFile(path)
    assert z.testzip() is None, path
    names = z.namelist()
    assert len(set(names)) == len(names), (path, names)
    for n in names:
        assert n and n not in (".", ".."), (path, n)
        assert not any(unicodedata.category(c) in ("Cc", "Cs") or c in "/\\\ufeff" for c in n), (path, n)
    out.append({"names": names, "data": [z.read(n).decode("ascii") for n in names]})
print(json.dumps(out))
)PY";
        // One Python run checks every archive at once; the archive paths follow the script as its
        // arguments.
        const Run py = run("/usr/bin/python3", QStringList{"-c", checker} + files);
        QVERIFY2(py.exitCode == 0, qPrintable(py.output + "\n" + why));
        const QJsonArray read = QJsonDocument::fromJson(py.output.toUtf8()).array();
        QCOMPARE(read.size(), files.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QJsonObject archive = read[i].toObject();
            QStringList names, data;
            for (const QJsonValue& v : archive["names"].toArray())
                names << v.toString();
            // The data is ASCII "round.index", so a mixed-up entry shows up as different text.
            for (const QJsonValue& v : archive["data"].toArray())
                data << v.toString();
            // Names and data are compared in order, which checks both the replacement rule and
            // where the entries sit.
            QVERIFY2(names == expectedNames[i], qPrintable(QStringLiteral("archive %1, ").arg(i) + why));
            QVERIFY2(data == expectedData[i], qPrintable(QStringLiteral("archive %1, ").arg(i) + why));
        }
    }

    void emptyArchiveIsValid() {
        QTemporaryDir dir;
        const QByteArray archive = ZipWriter().archive();
        // An empty archive is only the 22-byte end-of-central-directory record.
        QCOMPARE(archive.size(), 22);
        const Run py = run("/usr/bin/python3", {"-c", kZipInspector, writeTemp(dir, "e.zip", archive)});
        QVERIFY2(py.exitCode == 0 && py.output.trimmed() == "[]", qPrintable(py.output));
    }

    void exportCurrentSavesThePng() {
        ExportFlow flow;
        FakeSave save;
        flow.setSaveFile(save.fn());
        QSignalSpy finished(&flow, &ExportFlow::currentFinished);
        QSignalSpy saveFailed(&flow, &ExportFlow::saveFailed);
        QSignalSpy failed(&flow, &ExportFlow::failed);
        QStringList order;
        connect(&flow, &ExportFlow::currentFinished, this, [&] { order << "finished"; });
        connect(&flow, &ExportFlow::currentSaved, this, [&](const QString& path) { order << path; });
        const ImageDocument doc = documentOf("yard.jpg", 640, 360, Qt::darkGray);
        flow.exportCurrent(doc);
        QVERIFY(finished.wait(10000));
        // The written file is told after the end, so the busy text goes before the report shows.
        QCOMPARE(order, (QStringList{"finished", QStringLiteral("/chosen/yard_车位图.png")}));
        QCOMPARE(save.calls.size(), 1);
        // The offered name is the file name without its extension, followed by a fixed suffix, so
        // "yard.jpg" becomes "yard_车位图.png".
        QCOMPARE(save.calls[0].name, QStringLiteral("yard_车位图.png"));
        QImage back;
        QVERIFY(back.loadFromData(save.calls[0].data, "PNG"));
        QCOMPARE(back.size(), QSize(640, 360));
        QCOMPARE(saveFailed.size(), 0);
        QCOMPARE(failed.size(), 0);
    }

    void saveOutcomes_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("alerts");
        // Only an exact "Canceled" counts as a cancel and stays silent; any other text is shown as
        // it is, including different case.
        QTest::newRow("cancelled: silent") << "Canceled" << QStringList{};
        QTest::newRow("other errors: raw text") << "Permission denied" << QStringList{"Permission denied"};
        QTest::newRow("cancel is exact") << "canceled" << QStringList{"canceled"};
    }
    void saveOutcomes() {
        QFETCH(QString, answer);
        QFETCH(QStringList, alerts);
        ExportFlow flow;
        FakeSave save;
        save.answer = answer;
        flow.setSaveFile(save.fn());
        QSignalSpy finished(&flow, &ExportFlow::currentFinished);
        QSignalSpy batchFinished(&flow, &ExportFlow::batchFinished);
        QSignalSpy saveFailed(&flow, &ExportFlow::saveFailed);
        QSignalSpy currentSaved(&flow, &ExportFlow::currentSaved);
        QSignalSpy batchSaved(&flow, &ExportFlow::batchSaved);
        flow.exportCurrent(documentOf("a.png", 64, 64, Qt::black));
        QVERIFY(finished.wait(10000));
        flow.exportBatch({documentOf("b.png", 64, 64, Qt::black)}, "X");
        QVERIFY(batchFinished.wait(10000));
        QStringList seen;
        for (const auto& args : saveFailed)
            seen << args[0].toString();
        // Each alert appears twice: once for the single export and once for the batch.
        QCOMPARE(seen, alerts + alerts);
        QVERIFY(!flow.batchRunning());
        QCOMPARE(currentSaved.size() + batchSaved.size(), 0);  // nothing was written
    }

    void renderFailureEndsExportCurrent() {
        ExportFlow flow;
        FakeSave save;
        flow.setSaveFile(save.fn());
        QStringList order;
        connect(&flow, &ExportFlow::currentFinished, this, [&] { order << "finished"; });
        connect(&flow, &ExportFlow::failed, this, [&](const QString& m) { order << m; });
        ImageDocument doc = documentOf("lost.png", 64, 64, Qt::black);
        doc.bitmap = QImage();
        doc.src = "blob:released";
        flow.exportCurrent(doc);
        // The document's blob does not exist, so rendering fails before any save is offered.
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 10000);
        QCOMPARE(order[0], QStringLiteral("finished"));  // the busy text goes first, then the failure shows
        QVERIFY(order[1].contains("lost.png"));
        QVERIFY(save.calls.isEmpty());
    }

    void batchCountsUpAndKeepsTheLaterDuplicate() {
        ExportFlow flow;
        FakeSave save;
        flow.setSaveFile(save.fn());
        QList<QPair<int, int>> progress;
        connect(&flow, &ExportFlow::batchProgress, this, [&](int d, int t) { progress.append({d, t}); });
        QSignalSpy finished(&flow, &ExportFlow::batchFinished);
        QSignalSpy saved(&flow, &ExportFlow::batchSaved);

        ImageDocument first = documentOf("shot.png", 200, 120, Qt::red);
        ImageDocument layersOnly = documentOf("layers.jpg", 200, 120, Qt::green);
        layersOnly.slots.clear();
        Layer layer;
        layer.bitmap = filled(4, 4, Qt::yellow);
        layer.width = 10, layer.height = 10, layer.x = 150, layer.y = 100;
        layersOnly.overlays = {layer};
        ImageDocument nothing = documentOf("empty.png", 200, 120, Qt::white);
        nothing.slots.clear();
        ImageDocument later = documentOf("shot.png", 200, 120, Qt::blue);

        // "empty.png" has no slots and no overlays, so it is skipped: progress counts 3 and goes
        // from 0/3 to 3/3. The later "shot.png" gets the same entry name as the first, so the
        // archive holds two maps.
        flow.exportBatch({first, layersOnly, nothing, later}, "ORVA LOGISTICS CONVOY #39");
        QVERIFY(flow.batchRunning());
        QVERIFY(finished.wait(10000));
        QCOMPARE(progress, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
        QCOMPARE(save.calls.size(), 1);
        // Spaces in the batch name become "_", and "#" is kept.
        QCOMPARE(save.calls[0].name, QStringLiteral("ORVA_LOGISTICS_CONVOY_#39_车位图.zip"));
        // Three documents went in, two maps are in the archive.
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0][0].toString(), QStringLiteral("/chosen/ORVA_LOGISTICS_CONVOY_#39_车位图.zip"));
        QCOMPARE(saved[0][1].toInt(), 2);

        QTemporaryDir dir;
        const QString path = writeTemp(dir, "batch.zip", save.calls[0].data);
        QVERIFY(run("unzip", {"-t", path}).exitCode == 0);
        const Run py = run("/usr/bin/python3", {"-c", kZipInspector, path});
        const QJsonArray entries = QJsonDocument::fromJson(py.output.toUtf8()).array();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].toObject()["name"].toString(), QStringLiteral("shot_车位图.png"));
        QCOMPARE(entries[1].toObject()["name"].toString(), QStringLiteral("layers_车位图.png"));
        // The entry holds the later document's map: blue below the banner.
        const Run extract = run("unzip", {"-o", "-q", path, "-d", dir.path()});
        QCOMPARE(extract.exitCode, 0);
        QImage shot(dir.filePath(QStringLiteral("shot_车位图.png")));
        QCOMPARE(shot.size(), QSize(200, 120));
        // Pixel (5, 100) lies below the 10-pixel banner (200 × 0.052) and outside the slot, so it
        // shows the later document's blue.
        QCOMPARE(QColor(shot.pixel(5, 100)), QColor(Qt::blue));
    }

    // Maps rendered at once, finishing in any order, make the archive a document after another
    // makes, byte for byte (the entries' time aside), with the same progress.
    void parallelBatchWritesTheSerialArchive() {
        // A fixed seed keeps the sizes and colours the same across runs.
        std::mt19937 rng(11);
        QList<ImageDocument> docs;
        for (int i = 0; i < 8; ++i) {
            // Sizes far apart, so later maps often finish first; two names repeat.
            const int w = i % 3 == 0 ? 1400 : 40 + int(rng() % 200);
            docs.append(documentOf(QStringLiteral("shot%1.png").arg(i % 6), w, 60 + int(rng() % 400),
                                   QColor::fromHsv(int(rng() % 360), 200, 200)));
        }
        docs[4].slots.clear();  // nothing to export: left out
        const auto batchOf = [&](int workers) {
            ExportFlow flow;
            flow.setWorkerCount(workers);
            FakeSave save;
            flow.setSaveFile(save.fn());
            QList<QPair<int, int>> progress;
            connect(&flow, &ExportFlow::batchProgress, this, [&](int d, int t) { progress.append({d, t}); });
            QSignalSpy finished(&flow, &ExportFlow::batchFinished);
            flow.exportBatch(docs, "X");
            // QVERIFY returns void on failure, so it runs in an inner lambda while batchOf returns
            // a pair.
            [&] { QVERIFY(finished.wait(60000)); }();
            // Entry times can differ between runs, so they are zeroed before the archives are
            // compared.
            return std::pair(save.calls.isEmpty() ? QByteArray() : withoutTimes(save.calls[0].data), progress);
        };
        const auto serial = batchOf(1);
        QVERIFY(!serial.first.isEmpty());
        for (int workers : {2, 3})
            QCOMPARE(batchOf(workers), serial);
    }

    void batchFailurePartWayEndsIt() {
        ExportFlow flow;
        FakeSave save;
        flow.setSaveFile(save.fn());
        QSignalSpy finished(&flow, &ExportFlow::batchFinished);
        QSignalSpy failed(&flow, &ExportFlow::failed);
        QSignalSpy progress(&flow, &ExportFlow::batchProgress);
        ImageDocument broken = documentOf("broken.png", 64, 64, Qt::black);
        broken.bitmap = QImage();
        broken.src = "blob:released";
        // The batch stops at the broken document, so "never.png" adds no progress, nothing is
        // saved and the flow is no longer busy.
        flow.exportBatch({documentOf("ok.png", 64, 64, Qt::black), broken, documentOf("never.png", 64, 64, Qt::black)},
                         "X");
        QVERIFY(finished.wait(10000));
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed[0][0].toString().contains("broken.png"));
        QCOMPARE(progress.size(), 2);  // 0/3, 1/3
        QVERIFY(save.calls.isEmpty());
        QVERIFY(!flow.batchRunning());

        // The next batch runs normally.
        flow.exportBatch({documentOf("ok.png", 64, 64, Qt::black)}, "X");
        QVERIFY(finished.wait(10000));
        QCOMPARE(save.calls.size(), 1);
    }

    void batchWithNothingToExportEndsAtOnce() {
        ExportFlow flow;
        FakeSave save;
        flow.setSaveFile(save.fn());
        QSignalSpy finished(&flow, &ExportFlow::batchFinished);
        QSignalSpy progress(&flow, &ExportFlow::batchProgress);
        ImageDocument doc = documentOf("a.png", 64, 64, Qt::black);
        doc.slots.clear();
        flow.exportBatch({doc}, "X");
        // With nothing to export, batchFinished is emitted before exportBatch returns and no
        // progress is reported.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(progress.size(), 0);
        QVERIFY(save.calls.isEmpty());
    }

    void withoutASaveFunctionTheSaveFails() {
        ExportFlow flow;
        QSignalSpy saveFailed(&flow, &ExportFlow::saveFailed);
        QSignalSpy finished(&flow, &ExportFlow::currentFinished);
        // No save function was set, so the save fails once while the export still finishes.
        flow.exportCurrent(documentOf("a.png", 32, 32, Qt::black));
        QVERIFY(finished.wait(10000));
        QCOMPARE(saveFailed.size(), 1);
    }
};

QTEST_MAIN(TestExport)
#include "test_export.moc"
