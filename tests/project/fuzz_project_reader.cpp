// libFuzzer target: whatever a project file holds, reading it ends in a whole, consistent queue
// with its geometry in bounds, or in a message, without crashing and without allocating past the
// limits. Plain bytes rarely make a ZIP archive, so the input is read three ways: as the archive
// itself, as byte flips of a valid project, and as the manifest of an archive whose picture is
// sound.
#include "core/blobs_and_pictures.h"
#include "model/limits.h"
#include "project/project_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cstdint>
#include <cstdlib>

using namespace tarmelo;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

QByteArray pngOf(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

QImage smallPicture() {
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    return picture;
}

// A small project with one of everything, as the program writes it.
QByteArray seedProject() {
    ProjectContent content;
    ImageDocument doc;
    doc.id = QStringLiteral("doc");
    doc.fileName = QStringLiteral("yard.png");
    doc.src = QStringLiteral("blob:shot");
    doc.width = 8;
    doc.height = 6;
    doc.bitmap = smallPicture();
    doc.slots << Slot{QStringLiteral("s"), QStringLiteral("SOLT 1"), {{1, 1}, {5, 1}, {5, 4}}, Point{1, 2}};
    Layer layer;
    layer.id = QStringLiteral("l");
    layer.src = QStringLiteral("blob:shot");
    layer.bitmap = doc.bitmap;
    layer.width = layer.height = 4;
    layer.opacity = 0.5;
    doc.overlays << layer;
    Shape shape;
    shape.id = QStringLiteral("r");
    shape.kind = QStringLiteral("rect");
    doc.shapes << shape;
    doc.settings.logoImage = QStringLiteral("blob:shot");
    content.state.images << doc;
    content.state.activeId = doc.id;
    content.pictures.insert(QStringLiteral("blob:shot"), pngOf(doc.bitmap));
    const QString path =
        QDir::temp().filePath(QStringLiteral("fuzz_project_seed_%1.tarmelo").arg(QCoreApplication::applicationPid()));
    check(!writeProjectFile(path, content));
    QFile file(path);
    check(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QFile::remove(path);
    return bytes;
}

QByteArray archiveWithManifest(const QByteArray& manifest) {
    static const QByteArray picture = pngOf(smallPicture());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    check(zip.open(QuaZip::mdCreate));
    for (const auto& [name, data] :
         {std::pair{QStringLiteral("manifest.json"), manifest}, std::pair{QStringLiteral("pictures/1.png"), picture}}) {
        QuaZipFile file(&zip);
        check(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        file.write(data);
        file.close();
    }
    zip.close();
    return bytes;
}

void checkConsistent(const ProjectContent& content) {
    QSet<QString> ids;
    for (const ImageDocument& doc : content.state.images) {
        check(!doc.id.isEmpty() && !ids.contains(doc.id));
        ids.insert(doc.id);
        check(doc.bitmap.width() == doc.width && doc.bitmap.height() == doc.height);
        check(withinPictureLimits(doc.bitmap.size()));
        check(content.pictures.contains(doc.src));
        // Whatever was read stays within what the drawing code can take.
        check(withinGeometryLimits(doc));
        for (const Layer& layer : doc.overlays) {
            check(!layer.bitmap.isNull());
            check(!isBlob(layer.src));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_project_reader";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Damaged archives make QBuffer and our reader complain at every run.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static const QByteArray seed = seedProject();
    if (size == 0)
        return 0;

    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QByteArray archive;
    switch (data[0] % 3) {
    case 0:
        archive = rest;
        break;
    case 1:
        // Each three bytes flip one byte of the valid project: an offset and a mask.
        archive = seed;
        for (qsizetype i = 0; i + 2 < rest.size(); i += 3) {
            const auto offset = qsizetype((quint8(rest[i]) << 8 | quint8(rest[i + 1])) % archive.size());
            archive[offset] = char(archive[offset] ^ rest[i + 2]);
        }
        break;
    default:
        archive = archiveWithManifest(rest);
        break;
    }

    QBuffer buffer(&archive);
    check(buffer.open(QIODevice::ReadOnly));
    const ProjectReadResult result = readProject(&buffer);
    check(result.content.has_value() == result.error.isEmpty());
    if (result.content)
        checkConsistent(*result.content);
    return 0;
}
