#include "core/blobs_and_pictures.h"

#include "core/asset_store.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QUuid>
#include <QtEndian>

namespace tarmelo {

Q_LOGGING_CATEGORY(lcSources, "tarmelo.model.sources")

namespace {
const QString kBlobScheme = QStringLiteral("blob:");

// Handles whose bytes are equal share one copy: a project opened again, or the same file imported
// twice, would otherwise hold its pictures once more for every handle, while the undo history keeps
// the released ones alive too.
struct BlobTable {
    QMutex mutex;
    QHash<QString, QByteArray> bytes;
    QMultiHash<qsizetype, QString> bySize;

    void insert(const QString& ref, QByteArray data) {
        remove(ref);
        if (!data.isEmpty())
            for (auto it = bySize.constFind(data.size()); it != bySize.cend() && it.key() == data.size(); ++it)
                if (const QByteArray held = bytes.value(it.value()); held == data) {
                    data = held;
                    break;
                }
        bySize.insert(data.size(), ref);
        bytes.insert(ref, std::move(data));
    }
    void remove(const QString& ref) {
        const auto it = bytes.constFind(ref);
        if (it == bytes.cend())
            return;
        bySize.remove(it->size(), ref);
        bytes.erase(it);
    }
};

BlobTable& blobs() {
    static BlobTable table;
    return table;
}

}  // namespace

QString makeBlob(QByteArray bytes) {
    const QString ref = kBlobScheme + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QMutexLocker lock(&blobs().mutex);
    blobs().insert(ref, std::move(bytes));
    return ref;
}

void releaseBlob(const QString& ref) {
    QMutexLocker lock(&blobs().mutex);
    blobs().remove(ref);
}

void restoreBlob(const QString& ref, QByteArray bytes) {
    if (!isBlob(ref))
        return;
    QMutexLocker lock(&blobs().mutex);
    blobs().insert(ref, std::move(bytes));
}

qint64 blobBytesHeld() {
    QMutexLocker lock(&blobs().mutex);
    QSet<const char*> counted;
    qint64 total = 0;
    for (const QByteArray& data : std::as_const(blobs().bytes))
        if (!counted.contains(data.constData())) {
            counted.insert(data.constData());
            total += data.size();
        }
    return total;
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
    if (ref.isEmpty())
        return std::nullopt;
    return programAssets().file(ref);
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

bool withinPictureLimits(QSize size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide
           && qint64(size.width()) * size.height() * 4 <= kMaxPictureBytes;
}

QSize announcedPictureSize(const QByteArray& head) {
    const QByteArray format = pictureFormat(head);
    if (format.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(head);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    return reader.size();
}

QImage decodeImage(const QByteArray& bytes) {
    // Qt's default limit (128 MB) refuses an 8K screenshot. Ours below is stricter for the sizes
    // it knows before decoding; Qt's still bounds the formats that announce none.
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(int(kMaxPictureBytes >> 20));
        return true;
    }();
    Q_UNUSED(limitSet);
    const QByteArray format = pictureFormat(bytes);
    if (format.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    // A few bytes can announce a huge picture (a 26-byte GIF of 65535 × 1535): refused from the
    // header, before its pixels take any memory.
    const QSize announced = reader.size();
    if (announced.isValid() && !withinPictureLimits(announced)) {
        qCWarning(lcSources) << "picture of" << announced << "refused: past the size limits";
        return {};
    }
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    // A header may understate what its data makes.
    if (!withinPictureLimits(picture.size())) {
        qCWarning(lcSources) << "decoded picture of" << picture.size() << "refused: past the size limits";
        return {};
    }
    return picture;
}

}  // namespace tarmelo
