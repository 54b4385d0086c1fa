#pragma once

#include "engines/ai_model_cache.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tarmelo {

// One of the application's assets by path ("/models/…"), or none. Called on the engine's thread.
using AssetReader = std::function<std::optional<QByteArray>(const QString& path)>;

// What the AI engine needs from outside, handed over by whoever creates it: engines neither find
// the program's files nor pick per-user folders themselves.
struct AiEngineSetup {
    AssetReader readAsset;
    QString cacheFolder;  // the persistent cache of downloaded model files
};

// Where the model's files come from: the local model folder among the application's assets,
// else the web service's model proxy. Decided once per engine; every file request, cached or
// not, goes to the diagnostic log. Lives on the engine's thread.
class AiModelSource : public QObject {
    Q_OBJECT
public:
    static inline const QString modelId = QStringLiteral("Xenova/slimsam-77-uniform");
    static inline const QString localFolder = QStringLiteral("/models/");

    AiModelSource(AiEngineSetup setup, QObject* parent = nullptr);

    // Probes for a local copy (its config.json, which must be a JSON object and not some page);
    // without one, clears the cache and takes the proxy below `apiBaseUrl` (or the built-in
    // default address when it is empty).
    void configure(const QString& apiBaseUrl);
    bool isLocal() const { return m_local; }
    // The proxy's address ending in "/api/model-proxy/"; empty in local mode or without any
    // service address.
    const QString& remoteHost() const { return m_remoteHost; }

    // `base` + "api/model-proxy/" with exactly one "/" between them.
    static QString remoteHostFor(const QString& base);

    // Told how each download comes along (file name inside the model folder, bytes received, bytes
    // announced or 0), at most a few times a second per file and once more when it ends.
    using Progress = std::function<void(const QString& file, qint64 received, qint64 total)>;
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    using Fetched = std::function<void(std::optional<QString> error, QList<QByteArray> files)>;
    // Fetches the files (names inside the model folder) all at once; `done` receives their bytes
    // in the order asked, or the text of the first failure, once every request has ended.
    void fetch(const QStringList& files, Fetched done);

private:
    using FileDone = std::function<void(std::optional<QString> error, QByteArray bytes)>;
    void fetchOne(const QString& file, FileDone done);
    void download(const QString& file, const QString& url, FileDone done);

    AiEngineSetup m_setup;
    AiModelCache m_cache;
    bool m_local = false;
    QString m_remoteHost;
    QNetworkAccessManager* m_network = nullptr;
    Progress m_progress;
};

}  // namespace tarmelo
