#pragma once

#include "engines/ai_model_source.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tarmelo {

// Where the AI engine gets its model, and what the user can change about it: a copy of the
// published model imported into the per-user data folder, the cache of downloaded model files and
// the service address. Lives on the UI thread.
class AiSetup : public QObject {
    Q_OBJECT
public:
    enum class Source { Local, Online, Missing };
    struct Status {
        Source source = Source::Missing;
        QString host;           // Online: the service's host name
        bool imported = false;  // Local: the copy in the per-user data folder (not one beside the program)
    };

    // The program's own places: its assets, the per-user data and cache folders.
    explicit AiSetup(QObject* parent = nullptr);
    // `programFiles` reads the application's own assets ("/models/…"); the imported model goes
    // under `userDataFolder` + "/assets", downloads under `cacheFolder`.
    AiSetup(AssetReader programFiles, QString userDataFolder, QString cacheFolder, QObject* parent = nullptr);

    // What each new AI engine is given: the program's assets, then the imported copy; the cache.
    AiEngineSetup engineSetup() const;

    // Where the next engine will take the model from. Looked up on disk at most once a second
    // (the box tool's hint asks on every repaint), and at once after a change made here.
    Status status() const;
    // "AI 模型：本地" / "AI 模型：在线（host）" / "AI 模型：未安装".
    static QString statusText(const Status& status);

    // The folder of the imported copy (it may not exist).
    QString importedFolder() const;
    const QString& cacheFolder() const { return m_cacheFolder; }
    qint64 cacheBytes() const;

    // Checks the four files in `folder` and copies them in as one: either the whole new copy is in
    // place afterwards or the old state is untouched. `done` gets the refusal (file and reason) or
    // none; runs on the UI thread. The checks load both networks, so they run in the background.
    void importFolder(const QString& folder, std::function<void(std::optional<QString> error)> done);
    // Removes the imported copy; the refusal or none.
    std::optional<QString> removeImported();
    // Empties the cache of downloaded model files; the refusal or none.
    std::optional<QString> clearCache();

    // Checks `address` (https, or http to this machine only) with one request to its version path
    // and stores it as `api_base_url` when the service answers; an empty text removes the setting.
    // `done` gets the refusal or none.
    void setServiceAddress(const QString& address, std::function<void(std::optional<QString> error)> done);

    // The words for a user when the AI failed and a tool fell back to the classic wand: given once
    // per run, for the first failure to load the model; none otherwise (a cancel or restart the
    // user asked for is no failure and does not use it up).
    std::optional<QString> fallbackNotice(const QString& error, bool modelLoaded);

Q_SIGNALS:
    // The model files or the service address changed: the next engine must decide again.
    void changed();

private:
    Status lookUpStatus() const;

    AssetReader m_programFiles;
    QString m_userAssets;
    QString m_cacheFolder;
    QNetworkAccessManager* m_network = nullptr;
    bool m_noticeGiven = false;
    mutable std::optional<Status> m_status;
    mutable QElapsedTimer m_statusAge;
};

}  // namespace tarmelo
