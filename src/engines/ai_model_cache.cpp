/*
 * Maps each key to one file in a single folder, named by the SHA-256 hex digest of the key. find
 * reads that file, store writes it through QSaveFile, and clear deletes the whole folder. An empty
 * folder name turns the cache off: find finds nothing, store refuses and clear reports success.
 */
#include "engines/ai_model_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace tarmelo {

QString AiModelCache::pathFor(const QString& key) const {
    // Keys are URLs and asset paths: hashed, they make safe file names of one length.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    // A SHA-256 digest in hex is always 64 characters, whatever the key's length.
    return m_folder + QLatin1Char('/') + QString::fromLatin1(hash);
}

std::optional<QByteArray> AiModelCache::find(const QString& key) const {
    if (m_folder.isEmpty())
        return std::nullopt;
    QFile file(pathFor(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool AiModelCache::store(const QString& key, const QByteArray& bytes) const {
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    QSaveFile file(pathFor(key));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool AiModelCache::clear() const {
    if (m_folder.isEmpty())
        return true;
    QDir dir(m_folder);
    return !dir.exists() || dir.removeRecursively();
}

}  // namespace tarmelo
