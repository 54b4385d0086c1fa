#include "sources.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QUuid>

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
    const auto parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return !parts.isEmpty() && !parts.contains(QStringLiteral("..")) && !path.contains(QLatin1Char('\\'));
}
}  // namespace

QString makeBlob(QByteArray bytes) {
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
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    if (!isSafeAssetPath(path))
        return std::nullopt;
    if (auto bytes = readFile(QLatin1String(kAssetRoot) + path))
        return bytes;
    if (QCoreApplication::instance())
        return readFile(QCoreApplication::applicationDirPath() + QStringLiteral("/assets") + path);
    return std::nullopt;
}

}  // namespace tarmelo
