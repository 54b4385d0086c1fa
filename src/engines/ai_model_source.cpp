/*
 * Finds the model's files for the engine. configure decides whether a local copy exists among the
 * assets or whether the files must come from the service's model proxy. fetch then gets each file
 * from the persistent cache, the local assets or a network download. fetch starts every file at
 * once and calls back a single time when the last one has answered, giving either all bytes in
 * request order or the first error reported. Files read locally or downloaded are also stored in
 * the cache, and downloads report throttled progress through m_progress.
 */
#include "engines/ai_model_source.h"

#include "core/asset_store.h"
#include "core/service_address.h"
#include "engines/engine_message.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

namespace tarmelo {

namespace {

const QString kRevision = QStringLiteral("main");
const QString kProbeFile = QStringLiteral("config.json");
// The published files are tens of megabytes; a server streaming without end is cut off here.
constexpr qint64 kMaxDownload = qint64(1) << 30;
// Progress is reported at most once per 100 ms for each file, except the report when the whole
// file has arrived.
constexpr qint64 kProgressEveryMs = 100;

void logAssetRequest(const QString& path, bool found) {
    if (found)
        qCInfo(lcEngines).noquote() << "ai model file" << path
                                    << "ok: true status: 200 type:" << assetContentType(path);
    else
        qCInfo(lcEngines).noquote() << "ai model file" << path << "ok: false status: 404 (not among the assets)";
}

// For file config.json this gives localFolder, then modelId, then "/config.json".
QString localPath(const QString& file) { return AiModelSource::localFolder + AiModelSource::modelId + u'/' + file; }

}  // namespace

AiModelSource::AiModelSource(AiEngineSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_cache(m_setup.cacheFolder) {}

QString AiModelSource::remoteHostFor(const QString& base) {
    // Adds exactly one slash, so "x" and "x/" both become "x/api/model-proxy/".
    return base + (base.endsWith(u'/') ? QStringLiteral("api/model-proxy/") : QStringLiteral("/api/model-proxy/"));
}

void AiModelSource::configure(const QString& apiBaseUrl) {
    const QString probe = localPath(kProbeFile);
    // Without a readAsset function, nothing counts as a local copy.
    const std::optional<QByteArray> answer = m_setup.readAsset ? m_setup.readAsset(probe) : std::nullopt;
    logAssetRequest(probe, answer.has_value());
    // A server or store that answers every path with a page must not count as a local copy.
    if (answer && answer->trimmed().startsWith('{')) {
        m_local = true;
        m_remoteHost.clear();
        qCInfo(lcEngines) << "ai model: local copy under" << localFolder;
        return;
    }

    qCInfo(lcEngines) << "ai model: no local copy, falling back to the model proxy";
    // A damaged or blocked earlier download is not reused.
    if (!m_cache.clear())
        qCWarning(lcEngines) << "ai model: could not clear the cache" << m_cache.folder();
    m_local = false;
    // An empty setting falls back to defaultApiBaseUrl(); if that is empty too, no remote host is
    // set and fetchOne fails every file at once.
    const QString base = apiBaseUrl.isEmpty() ? defaultApiBaseUrl() : apiBaseUrl;
    m_remoteHost = base.isEmpty() ? QString() : remoteHostFor(base);
    qCInfo(lcEngines) << "ai model: proxy" << (m_remoteHost.isEmpty() ? QStringLiteral("(none set)") : m_remoteHost);
}

void AiModelSource::fetch(const QStringList& files, Fetched done) {
    struct Batch {
        QList<QByteArray> bytes;
        std::optional<QString> error;
        qsizetype open = 0;
        Fetched done;
    };
    // Shared by the per-file callbacks, which may run after fetch has returned; the last one to
    // answer delivers the result.
    auto batch = std::make_shared<Batch>();
    batch->bytes.resize(files.size());
    batch->open = files.size();
    batch->done = std::move(done);
    // With no files, no callback would ever bring `open` to zero, so done is called at once with
    // no error and an empty list.
    if (files.isEmpty()) {
        batch->done(std::nullopt, {});
        return;
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        fetchOne(files[i], [batch, i](std::optional<QString> error, QByteArray bytes) {
            // Keeps the first error reported and ignores the rest.
            if (error && !batch->error)
                batch->error = std::move(error);
            batch->bytes[i] = std::move(bytes);
            // bytes[i] stays at the index of files[i], whatever order the answers come in; on an
            // error the bytes already received are dropped and an empty list is given.
            if (--batch->open == 0)
                batch->done(batch->error, batch->error ? QList<QByteArray>{} : std::move(batch->bytes));
        });
    }
}

void AiModelSource::fetchOne(const QString& file, FileDone done) {
    const QString path = localPath(file);
    const QString url = m_remoteHost.isEmpty()
                            ? QString()
                            : m_remoteHost + modelId + QStringLiteral("/resolve/") + kRevision + u'/' + file;
    // The cache is tried under the local path key and then under the URL key; a hit on either
    // skips the asset store and the network.
    for (const QString& key : {path, url}) {
        if (key.isEmpty())
            continue;
        if (std::optional<QByteArray> cached = m_cache.find(key)) {
            qCInfo(lcEngines).noquote() << "ai model file" << key << "ok: true (cache)" << cached->size() << "bytes";
            done(std::nullopt, std::move(*cached));
            return;
        }
    }

    if (m_local) {
        std::optional<QByteArray> bytes = m_setup.readAsset ? m_setup.readAsset(path) : std::nullopt;
        logAssetRequest(path, bytes.has_value());
        if (!bytes) {
            done(QStringLiteral("本地 AI 模型文件缺失：%1").arg(path), {});
            return;
        }
        // A failed cache write is only logged; the bytes are still delivered.
        if (!m_cache.store(path, *bytes))
            qCWarning(lcEngines) << "ai model: could not cache" << path;
        done(std::nullopt, std::move(*bytes));
        return;
    }
    if (url.isEmpty()) {
        // Nothing to ask: fail at once, so a wand click falls back without waiting.
        qCInfo(lcEngines).noquote() << "ai model file" << file << "ok: false (no service address)";
        done(QStringLiteral("没有本地 AI 模型，也未设置模型服务地址"), {});
        return;
    }
    download(file, url, std::move(done));
}

void AiModelSource::download(const QString& file, const QString& url, FileDone done) {
    // The network manager is created on first download and parented to this object, so it lives on
    // this object's thread.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(url)};
    QNetworkReply* reply = m_network->get(request);
    // Per-download state shared by both lambdas: tooLarge lets the finished handler tell a size
    // abort from other failures, and sinceReport stays invalid until the first report, so the
    // first progress event is always reported.
    auto tooLarge = std::make_shared<bool>(false);
    auto sinceReport = std::make_shared<QElapsedTimer>();
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [this, reply, tooLarge, sinceReport, file](qint64 received, qint64 total) {
                // Past 2^30 bytes the reply is aborted, only once; the abort then ends in
                // `finished` with an error.
                if (received > kMaxDownload && !*tooLarge) {
                    *tooLarge = true;
                    reply->abort();
                    return;
                }
                const bool whole = total > 0 && received >= total;
                if (m_progress && (whole || !sinceReport->isValid() || sinceReport->elapsed() >= kProgressEveryMs)) {
                    sinceReport->start();
                    // Qt reports an unknown total as -1, which is passed on as 0.
                    m_progress(file, received, std::max<qint64>(0, total));
                }
            });
    connect(reply, &QNetworkReply::finished, this, [this, reply, file, url, tooLarge, done = std::move(done)] {
        // deleteLater rather than delete, because the reply is still read below from inside its
        // own signal.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Success needs both no network error and status 200; any other status, such as 204,
        // counts as a failure.
        const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
        QString line = QStringLiteral("ai model file %1 ok: %2 status: %3 type: %4")
                           .arg(url, ok ? QStringLiteral("true") : QStringLiteral("false"))
                           .arg(status)
                           .arg(reply->header(QNetworkRequest::ContentTypeHeader).toString());
        if (reply->error() != QNetworkReply::NoError)
            line += QStringLiteral(" error: ") + reply->errorString();
        qCInfo(lcEngines).noquote() << line;
        if (!ok) {
            // The reason is chosen in this order: the size abort first, then the network error
            // text when no HTTP status arrived (status 0, as with a refused connection), and
            // otherwise the status, such as HTTP 404.
            QString why = QStringLiteral("HTTP %1").arg(status);
            if (*tooLarge)
                why = QStringLiteral("文件过大");
            else if (reply->error() != QNetworkReply::NoError && status == 0)
                why = reply->errorString();
            done(QStringLiteral("AI 模型文件下载失败（%1）：%2").arg(why, file), {});
            return;
        }
        QByteArray bytes = reply->readAll();
        // Stored under the URL, the second key fetchOne looks up before downloading.
        if (!m_cache.store(url, bytes))
            qCWarning(lcEngines) << "ai model: could not cache" << url;
        done(std::nullopt, std::move(bytes));
    });
}

}  // namespace tarmelo
