/*
 * Decides where AI engines get their model: the program's bundled assets, then a copy imported
 * into the per-user folder, then the stored service address. That answer is cached for a second
 * and dropped on each changed(). Imports are checked and copied in the background, then swapped in
 * with renames. A new service address is stored only after its version path answers with JSON.
 * Removing the copy or setting the address emits changed() so the next engine decides again.
 */
#include "workspace/ai_setup.h"

#include "core/asset_store.h"
#include "core/background.h"
#include "core/service_address.h"
#include "engines/ai_client.h"
#include "engines/ai_model_cache.h"
#include "engines/ai_model_check.h"
#include "engines/ai_model_files.h"
#include "engines/ai_runtime.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace tarmelo {

namespace {

Q_LOGGING_CATEGORY(lcAiSetup, "tarmelo.workspace.ai")

constexpr int kAddressCheckMs = 10000;
// status() reuses a lookup younger than this many milliseconds.
constexpr qint64 kStatusLifeMs = 1000;

// The same relative path is joined onto both the program's asset root and the per-user assets
// folder.
QString modelPath() { return AiModelSource::localFolder + AiModelSource::modelId; }

// A config counts only if its bytes, after trimming whitespace, start with '{'. A missing, empty
// or non-object file means no model there.
bool isModelConfig(const std::optional<QByteArray>& bytes) { return bytes && bytes->trimmed().startsWith('{'); }

// std::nullopt when the file cannot be opened.
std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Copies the checked files into a new folder beside `target`, then puts that folder in the
// target's place with renames, so a half-copied model is never where the engine looks.
std::optional<QString> copyInto(const QString& source, const QString& target) {
    const QFileInfo targetInfo(target);
    if (!QDir().mkpath(targetInfo.path()))
        return QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(targetInfo.path()));
    // The staging folder sits beside the target, so the later renames stay within one folder.
    // QTemporaryDir deletes it on any early return below, taking a partial copy with it.
    QTemporaryDir staging(targetInfo.path() + QStringLiteral("/.import-XXXXXX"));
    if (!staging.isValid())
        return QStringLiteral("无法在 %1 中写入：%2")
            .arg(QDir::toNativeSeparators(targetInfo.path()), staging.errorString());
    for (const QString& name : ai_files::all()) {
        const QString to = staging.filePath(name);
        QDir().mkpath(QFileInfo(to).path());
        QFile from(QDir(source).filePath(name));
        // Comparing sizes also catches a copy that ended short.
        if (!from.copy(to) || QFileInfo(to).size() != QFileInfo(from.fileName()).size())
            return QStringLiteral("%1：复制失败（%2）").arg(name, from.errorString());
    }
    // Derived from the unique staging name, so it cannot clash with an earlier leftover.
    const QString old = staging.path() + QStringLiteral(".old");
    const bool hadCopy = QFileInfo::exists(target);
    // When the present copy cannot be moved aside, nothing on disk has changed yet.
    if (hadCopy && !QDir().rename(target, old))
        return QStringLiteral("无法替换已导入的模型（文件可能正被使用）");
    if (!QDir().rename(staging.path(), target)) {
        // The new copy could not move in, so the old one is put back and staging is still removed
        // on return.
        if (hadCopy)
            QDir().rename(old, target);
        return QStringLiteral("无法把模型放入 %1").arg(QDir::toNativeSeparators(target));
    }
    // The staging path is now the target itself. Left on auto-remove, the destructor would delete
    // the model just put in place.
    staging.setAutoRemove(false);
    if (hadCopy)
        QDir(old).removeRecursively();
    return std::nullopt;
}

}  // namespace

AiSetup::AiSetup(QObject* parent)
    : AiSetup([program = programAssets()](const QString& path) { return program.file(path); },
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
              QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/models"), parent) {}

// An empty userDataFolder leaves m_userAssets empty, which turns imports off. importedFolder() is
// then empty, importFolder() refuses and removeImported() does nothing.
AiSetup::AiSetup(AssetReader programFiles, QString userDataFolder, QString cacheFolder, QObject* parent)
    : QObject(parent), m_programFiles(std::move(programFiles)),
      m_userAssets(userDataFolder.isEmpty() ? QString() : userDataFolder + QStringLiteral("/assets")),
      m_cacheFolder(std::move(cacheFolder)) {
    // Declared first, so it runs before anyone who asks for the status again.
    connect(this, &AiSetup::changed, this, [this] { m_status.reset(); });
}

AiEngineSetup AiSetup::engineSetup() const {
    AiEngineSetup setup;
    // A store rooted at the user's folder: its "resource root" is just a folder on disk.
    const AssetStore user(m_userAssets);
    // Program assets are tried first. The user store is read only when they lack the path and a
    // user folder was given. Reader and store are captured by value.
    setup.readAsset = [program = m_programFiles, user, hasUser = !m_userAssets.isEmpty()](const QString& path) {
        std::optional<QByteArray> bytes = program ? program(path) : std::nullopt;
        if (!bytes && hasUser)
            bytes = user.file(path);
        return bytes;
    };
    setup.cacheFolder = m_cacheFolder;
    return setup;
}

QString AiSetup::importedFolder() const { return m_userAssets.isEmpty() ? QString() : m_userAssets + modelPath(); }

AiSetup::Status AiSetup::status() const {
    // A reset by changed() or an age of a second or more forces a fresh lookup.
    if (m_status && m_statusAge.isValid() && m_statusAge.elapsed() < kStatusLifeMs)
        return *m_status;
    m_status = lookUpStatus();
    m_statusAge.start();
    return *m_status;
}

// The first source found wins: a bundled model hides an imported one, and any local model hides
// the service. Missing is left only when no config is found and no address is stored.
AiSetup::Status AiSetup::lookUpStatus() const {
    Status s;
    const QString probe = modelPath() + u'/' + ai_files::config;
    if (m_programFiles && isModelConfig(m_programFiles(probe))) {
        s.source = Source::Local;
        return s;
    }
    if (!m_userAssets.isEmpty() && isModelConfig(readFile(importedFolder() + u'/' + ai_files::config))) {
        s.source = Source::Local;
        s.imported = true;
        return s;
    }
    const QString base = apiBaseUrl();
    if (!base.isEmpty()) {
        s.source = Source::Online;
        const QUrl url(base);
        // When the address yields no host, the whole base text is shown instead.
        s.host = url.host().isEmpty() ? base : url.host();
    }
    return s;
}

QString AiSetup::statusText(const Status& status) {
    switch (status.source) {
    case Source::Local:
        return QStringLiteral("AI 模型：本地");
    case Source::Online:
        return QStringLiteral("AI 模型：在线（%1）").arg(status.host);
    case Source::Missing:
        break;
    }
    return QStringLiteral("AI 模型：未安装");
}

qint64 AiSetup::cacheBytes() const {
    qint64 total = 0;
    // Hidden files in all subfolders count too. A missing cache folder gives 0.
    QDirIterator it(m_cacheFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

void AiSetup::importFolder(const QString& folder, std::function<void(std::optional<QString> error)> done) {
    const QString target = importedFolder();
    // Without a user folder, `done` runs at once, before this returns. Otherwise it runs later,
    // after the background work.
    if (target.isEmpty()) {
        done(QStringLiteral("找不到用户数据文件夹"));
        return;
    }
    qCInfo(lcAiSetup) << "importing the AI model from" << folder;
    runInBackground(
        this,
        [folder, target]() -> std::optional<QString> {
            if (std::optional<QString> refusal = checkModelFolder(folder))
                return refusal;
            return copyInto(folder, target);
        },
        [this, done = std::move(done)](const std::optional<QString>& refusal) {
            if (refusal) {
                qCInfo(lcAiSetup).noquote() << "import refused:" << *refusal;
                done(refusal);
                return;
            }
            // Earlier files under the same local paths would be taken before the new copy.
            clearCache();
            // The constructor's connection resets the cached status, so status() looks on disk
            // again.
            Q_EMIT changed();
            done(std::nullopt);
        });
}

std::optional<QString> AiSetup::removeImported() {
    const QString folder = importedFolder();
    // Nothing to remove counts as success, and no signal is sent.
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return std::nullopt;
    if (!QDir(folder).removeRecursively())
        return QStringLiteral("无法删除 %1").arg(QDir::toNativeSeparators(folder));
    clearCache();
    Q_EMIT changed();
    return std::nullopt;
}

std::optional<QString> AiSetup::clearCache() {
    // Unlike removing the copy, this emits no changed().
    if (!AiModelCache(m_cacheFolder).clear())
        return QStringLiteral("无法清除缓存 %1").arg(QDir::toNativeSeparators(m_cacheFolder));
    return std::nullopt;
}

void AiSetup::setServiceAddress(const QString& address, std::function<void(std::optional<QString> error)> done) {
    const QString base = normalisedServiceAddress(address);
    // An empty normalised address removes the setting at once, without any request.
    if (base.isEmpty()) {
        storeApiBaseUrl(QString());
        Q_EMIT changed();
        done(std::nullopt);
        return;
    }
    if (std::optional<QString> fault = serviceAddressFault(base)) {
        done(fault);
        return;
    }
    // Made on first use and owned by this object, then reused for later checks.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(QUrl(base + QStringLiteral("/api/public/version")));
    request.setTransferTimeout(kAddressCheckMs);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, base, done = std::move(done)] {
        // Deferred, because the reply is still read below.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qCInfo(lcAiSetup) << "service address check" << base << "status" << status << reply->errorString();
        // 0 means no HTTP answer came back at all, such as a failed connection or the 10-second
        // transfer timeout.
        if (status == 0) {
            done(QStringLiteral("无法连接该服务地址：") + reply->errorString());
            return;
        }
        if (status < 200 || status > 299) {
            done(QStringLiteral("该地址不是 Tarmelo 服务：版本接口返回 HTTP %1").arg(status));
            return;
        }
        // A 2xx answer must still parse as a JSON object.
        if (!QJsonDocument::fromJson(reply->readAll()).isObject()) {
            done(QStringLiteral("该地址不是 Tarmelo 服务：版本接口的回答不是 JSON"));
            return;
        }
        // Stored only after all three checks have passed.
        storeApiBaseUrl(base);
        Q_EMIT changed();
        done(std::nullopt);
    });
}

std::optional<QString> AiSetup::fallbackNotice(const QString& error, bool modelLoaded) {
    // A cancel or a restart the user asked for is no failure to explain.
    if (error == AiClient::cancelledText || error == AiClient::restartedText)
        return std::nullopt;
    // The flag is set only after these early returns, so a cancel, a restart or an error with the
    // model loaded leaves the one notice unused. For example, on the first real failure with an
    // Online status, the host is named. Any later call gets none.
    if (m_noticeGiven || modelLoaded)
        return std::nullopt;
    m_noticeGiven = true;
    const Status s = status();
    switch (s.source) {
    case Source::Local:
        // Without its runtime library no model loads: importing one again would not help.
        if (isOnnxRuntimeFailure(error))
            return QStringLiteral("AI 运行库无法加载，已使用传统魔棒。重新安装 Tarmelo 可以修复");
        return QStringLiteral("AI 模型无法加载，已使用传统魔棒。可在「AI 模型」中重新导入模型");
    case Source::Online:
        return QStringLiteral("无法从 %1 加载 AI 模型，已使用传统魔棒。请检查网络，或在「AI 模型」中导入模型")
            .arg(s.host);
    case Source::Missing:
        break;
    }
    return QStringLiteral("未找到 AI 模型，已使用传统魔棒。可在「AI 模型」中导入模型或设置服务地址");
}

}  // namespace tarmelo
