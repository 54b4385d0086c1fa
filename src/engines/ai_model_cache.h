#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarmelo {

// The persistent cache of downloaded model files: one file per key (a local path or a URL) in a
// folder of its own, so it outlives the program and can be cleared as a whole.
class AiModelCache {
public:
    explicit AiModelCache(QString folder) : m_folder(std::move(folder)) {}

    std::optional<QByteArray> find(const QString& key) const;
    // Written whole or not at all, so a crash never leaves half a model behind.
    bool store(const QString& key, const QByteArray& bytes) const;
    // Removes every entry; false when some could not be removed.
    bool clear() const;

    const QString& folder() const { return m_folder; }

private:
    QString pathFor(const QString& key) const;

    QString m_folder;
};

}  // namespace tarmelo
