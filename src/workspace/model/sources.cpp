/*
 * Resolves the text references used for pictures into bytes, and decodes those bytes into images.
 * Bytes the user brings in live in a process-wide table under one mutex, keyed by a generated
 * "blob:" reference, until releaseBlob removes them. Any other reference is taken as an asset path
 * and tried first among the compiled-in resources, then in the assets folder beside the
 * executable. Decoding goes ahead only for a format recognised from the leading bytes.
 */
#include "workspace/model/sources.h"

#include <QCoreApplication>
#include <QFile>
#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QUuid>
#include <QtEndian>

namespace tarmelo {

namespace {
const QString kBlobScheme = QStringLiteral("blob:");

struct BlobTable {
    QMutex mutex;
    QHash<QString, QByteArray> bytes;
};

BlobTable& blobs() {
    static BlobTable table;
    return table;
}

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Asset keys use "/" only and never step out of the asset folder.
bool isSafeAssetPath(const QString& path) {
    // A path is refused if it has a ".." part or a backslash, or if it has no parts at all, such
    // as "/" alone.
    const auto parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return !parts.isEmpty() && !parts.contains(QStringLiteral("..")) && !path.contains(QLatin1Char('\\'));
}
}  // namespace

QString makeBlob(QByteArray bytes) {
    // Each call yields a fresh key, "blob:" followed by a UUID without braces, so the same bytes
    // stored twice get two entries. Releasing each one is up to the caller.
    const QString ref = kBlobScheme + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QMutexLocker lock(&blobs().mutex);
    blobs().bytes.insert(ref, std::move(bytes));
    return ref;
}

void releaseBlob(const QString& ref) {
    QMutexLocker lock(&blobs().mutex);
    blobs().bytes.remove(ref);
}

bool isBlob(const QString& ref) { return ref.startsWith(kBlobScheme); }

std::optional<QByteArray> readSource(const QString& ref) {
    if (isBlob(ref)) {
        QMutexLocker lock(&blobs().mutex);
        const auto it = blobs().bytes.constFind(ref);
        if (it == blobs().bytes.cend())
            return std::nullopt;
        return *it;
    }
    QString path = ref;
    // A leading slash is added so that "presets/Gas_ico.png" and "/presets/Gas_ico.png" resolve
    // alike, to ":/assets/presets/Gas_ico.png" first.
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    if (!isSafeAssetPath(path))
        return std::nullopt;
    if (auto bytes = readFile(QLatin1String(kAssetRoot) + path))
        return bytes;
    // Finding the executable's directory needs a QCoreApplication. Without one, only the
    // compiled-in assets are searched.
    if (QCoreApplication::instance())
        return readFile(QCoreApplication::applicationDirPath() + QStringLiteral("/assets") + path);
    return std::nullopt;
}

QByteArray pictureFormat(const QByteArray& bytes) {
    // Sniffed here rather than asked of every image plugin: some plugins (WBMP) claim almost
    // any bytes, which would let a text file into the queue.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "webp";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    if (bytes.size() >= 18 && bytes.startsWith("BM")) {
        const auto dib = qFromLittleEndian<quint32>(bytes.constData() + 14);
        if (dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124)
            return "bmp";
    }
    return {};
}

QImage decodeImage(const QByteArray& bytes) {
    // Qt's default limit (128 MB) refuses an 8K screenshot; a header that claims 30000 × 30000
    // must still fail before anything is allocated.
    static const bool limitSet = [] {
        // The limit is in megabytes and applies to the whole process. At four bytes a pixel, a
        // 30000 × 30000 header asks for about 3433 MB, which is over 1024, so reading fails.
        QImageReader::setAllocationLimit(1024);
        return true;
    }();
    Q_UNUSED(limitSet);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = pictureFormat(bytes);
    if (format.isEmpty())
        return {};
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    return reader.read();
}

}  // namespace tarmelo
