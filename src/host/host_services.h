#pragma once

#include "host/update_download.h"
#include "render/export_flow.h"

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

class QThread;

namespace tarmelo {

// The names of the host's services and events, as callers use them.
namespace services {
inline const QString saveFileNative = QStringLiteral("save_file_native");
inline const QString downloadAndInstallUpdate = QStringLiteral("download_and_install_update");
}  // namespace services
namespace events {
inline const QString updateProgress = QStringLiteral("update://progress");
}  // namespace events

// How a service call ends: a result, or an error text shown or compared as it is.
struct ServiceReply {
    QVariant result;
    std::optional<QString> error;
};
using ServiceCallback = std::function<void(const ServiceReply& reply)>;

// A named argument of a service, with the exact type its value must have when given.
struct ServiceArgument {
    QString name;
    QMetaType type;
    bool optional = false;
};

// The host's table of named services and its channel of named events. Calls carry named
// arguments and complete exactly once, on this object's thread; bytes travel as QByteArray.
class HostServices : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QVariantMap& args, ServiceCallback done)>;
    using EventListener = std::function<void(const QVariant& payload)>;
    // Asks where to save: the chosen path, or an empty string when the dialog was closed.
    using SaveDialog = std::function<QString(const QString& defaultName, const QString& filter)>;
    // Starts a program detached, arguments as a list; the error's description when it cannot.
    using StartProcess = std::function<std::optional<QString>(const QString& program, const QStringList& arguments)>;

    // Registers save_file_native with the platform's save dialog, and download_and_install_update
    // ({url, optional sha256}) which downloads an installer off this thread, reports
    // "update://progress", starts the installer and ends the application.
    explicit HostServices(QObject* parent = nullptr);
    ~HostServices() override;

    // A call whose arguments are missing or of another type fails before `handler` runs.
    void registerService(const QString& name, QList<ServiceArgument> arguments, Handler handler);
    void call(const QString& name, const QVariantMap& args, ServiceCallback done);

    // Listeners run on this object's thread; the returned function unsubscribes (safe to call
    // twice, or after the host is gone).
    [[nodiscard]] std::function<void()> subscribe(const QString& event, EventListener listener);
    // From any thread.
    void publish(const QString& event, const QVariant& payload);

    // Tests drive the save service without a window.
    void setSaveDialog(SaveDialog dialog);
    // Tests see what the update service would start, and keep running instead of quitting.
    void setInstallerLauncher(StartProcess start, std::function<void()> quit);
    // Tests send an endless body without sending half a gigabyte (see kMaxInstallerBytes).
    void setInstallerSizeLimit(quint64 bytes) { m_installerSizeLimit = bytes; }

private:
    struct Service {
        QList<ServiceArgument> arguments;
        Handler handler;
    };
    struct Listener {
        quint64 id;
        EventListener fn;
    };
    void saveFileNative(const QVariantMap& args, ServiceCallback done);
    void downloadAndInstallUpdate(const QVariantMap& args, ServiceCallback done);
    void startInstaller(const QString& path, const ServiceCallback& done);
    void deliver(const QString& event, const QVariant& payload);

    QHash<QString, Service> m_services;
    QHash<QString, QList<Listener>> m_listeners;
    quint64 m_nextListenerId = 1;
    SaveDialog m_saveDialog;
    StartProcess m_startProcess;
    std::function<void()> m_quit;
    quint64 m_installerSizeLimit = kMaxInstallerBytes;
    // One worker thread per running download, ended with the host.
    QList<QThread*> m_downloads;
};

// The one file-type filter the save dialog offers for `defaultName`.
QString saveDialogFilter(const QString& defaultName);

// Writes `data` to `path` through a temporary file renamed over the target, so a failed write
// leaves any earlier file as it was. A target without write permission is refused as the OS
// would refuse it, even for a user who could override that. The OS's error text on failure.
std::optional<QString> writeFileWhole(const QString& path, const QByteArray& data);

// Export's save function, going through save_file_native of `host`.
SaveFileFn saveFileThrough(HostServices& host);

}  // namespace tarmelo
