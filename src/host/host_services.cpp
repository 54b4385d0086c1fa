/*
 * Implements HostServices: a name-keyed table of services whose calls are checked against declared
 * argument types and wrapped so each call is answered at most once, plus an event channel of
 * listeners kept per event name with ids for unsubscribing. The constructor registers two
 * services. save_file_native asks the replaceable save dialog for a path and writes the bytes on
 * the background pool through writeFileWhole. download_and_install_update checks the address and
 * checksum, runs an UpdateDownload on its own QThread, relays its progress as events, then starts
 * the installer and quits. Dialog, launcher and quit are function members that tests can swap.
 */
#include "host/host_services.h"

#include "core/background.h"
#include "host/update_download.h"
#include "ui/file_chooser.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tarmelo {

Q_LOGGING_CATEGORY(lcHostServices, "tarmelo.host.services")

namespace {
// The error a closed save dialog answers with, as opposed to a write error's text.
const QString kCanceled = QStringLiteral("Canceled");

// Readable names for the three argument types the services declare; any other type falls back to
// Qt's type name.
QString typeLabel(QMetaType type) {
    switch (type.id()) {
    case QMetaType::QByteArray:
        return QStringLiteral("字节数据");
    case QMetaType::QString:
        return QStringLiteral("文本");
    case QMetaType::Bool:
        return QStringLiteral("布尔值");
    default:
        return QString::fromLatin1(type.name());
    }
}

// Returns the first problem in declared order: a required argument that is absent, or a given one
// whose metatype is not exactly the declared one. No conversion is tried, so a QUrl passed where a
// QString is expected fails. Undeclared extra arguments are ignored.
std::optional<QString> checkArguments(const QList<ServiceArgument>& expected, const QVariantMap& args) {
    for (const ServiceArgument& arg : expected) {
        const auto it = args.constFind(arg.name);
        if (it == args.cend()) {
            if (arg.optional)
                continue;
            return QStringLiteral("缺少参数 %1").arg(arg.name);
        }
        if (it->metaType() != arg.type)
            return QStringLiteral("参数 %1 的类型不对，应为%2").arg(arg.name, typeLabel(arg.type));
    }
    return std::nullopt;
}

QString nativeSaveDialog(const QString& defaultName, const QString& filter) {
    return chooseFileToSave(nullptr, QString(), defaultName, filter);
}

// The child is detached and keeps running after this process ends; on failure the reply is
// QProcess's error description.
std::optional<QString> startDetached(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!process.startDetached())
        return process.errorString();
    return std::nullopt;
}

void quitApplication() {
    // QCoreApplication::exit only asks the event loop to end and returns; without an application
    // object the process ends here.
    if (QCoreApplication::instance())
        QCoreApplication::exit(0);
    else
        std::exit(0);
}

// Only an absolute https address: anything else is refused before a request is made.
bool isHttpsAddress(const QUrl& url) {
    // An http address, a relative address or an https address without a host is refused.
    return url.isValid() && !url.isRelative() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool hasAnyWriteBit(QFileDevice::Permissions p) {
    // The mode bits, not the current user's access: an administrator may write anywhere.
    return p & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther);
}
}  // namespace

HostServices::HostServices(QObject* parent)
    : QObject(parent), m_saveDialog(nativeSaveDialog), m_startProcess(startDetached), m_quit(quitApplication) {
    // Both arguments are required; for the update service the trailing true makes sha256 optional.
    registerService(services::saveFileNative,
                    {{QStringLiteral("data"), QMetaType::fromType<QByteArray>()},
                     {QStringLiteral("defaultName"), QMetaType::fromType<QString>()}},
                    [this](const QVariantMap& args, ServiceCallback done) { saveFileNative(args, std::move(done)); });
    registerService(
        services::downloadAndInstallUpdate,
        {{QStringLiteral("url"), QMetaType::fromType<QString>()},
         {QStringLiteral("sha256"), QMetaType::fromType<QString>(), true}},
        [this](const QVariantMap& args, ServiceCallback done) { downloadAndInstallUpdate(args, std::move(done)); });
}

// A download still running is dropped with its thread; its call is never answered.
HostServices::~HostServices() {
    // Disconnecting first keeps the finished handler connected in downloadAndInstallUpdate from
    // removing the thread from m_downloads during this loop and from scheduling a second deletion
    // of it; quit and wait let the thread's event loop end first.
    for (QThread* thread : std::as_const(m_downloads)) {
        disconnect(thread, nullptr, this, nullptr);
        thread->quit();
        thread->wait();
        delete thread;
    }
}

void HostServices::registerService(const QString& name, QList<ServiceArgument> arguments, Handler handler) {
    // A second registration under the same name replaces the first.
    m_services.insert(name, Service{std::move(arguments), std::move(handler)});
}

void HostServices::call(const QString& name, const QVariantMap& args, ServiceCallback done) {
    // A service that answered once is not heard again.
    auto answered = std::make_shared<bool>(false);
    // All copies of this callback share one flag, so an answer from any copy after the first is
    // logged and dropped.
    ServiceCallback once = [answered, name, done = std::move(done)](const ServiceReply& reply) {
        if (*answered) {
            qCWarning(lcHostServices) << "service" << name << "answered twice; the second answer is dropped";
            return;
        }
        *answered = true;
        if (reply.error)
            qCDebug(lcHostServices) << "service" << name << "failed:" << *reply.error;
        if (done)
            done(reply);
    };
    const auto it = m_services.constFind(name);
    if (it == m_services.cend()) {
        // An unknown name is answered at once, before call returns.
        once({{}, QStringLiteral("未知的服务 %1").arg(name)});
        return;
    }
    if (const auto error = checkArguments(it->arguments, args)) {
        once({{}, *error});
        return;
    }
    const Handler handler = it->handler;  // the table may change while the handler runs
    // The handler may answer before returning or later; `once` holds everything it needs either
    // way.
    handler(args, std::move(once));
}

std::function<void()> HostServices::subscribe(const QString& event, EventListener listener) {
    // Ids start at 1 and are never reused, so unsubscribing removes only this subscription, even
    // when the same listener was subscribed twice.
    const quint64 id = m_nextListenerId++;
    m_listeners[event].append(Listener{id, std::move(listener)});
    QPointer<HostServices> self(this);
    // The QPointer turns a call after the host is gone into nothing; a second call finds no
    // matching id; an emptied list is erased so no empty event names stay behind.
    return [self, event, id] {
        if (!self)
            return;
        auto it = self->m_listeners.find(event);
        if (it == self->m_listeners.end())
            return;
        it->removeIf([id](const Listener& l) { return l.id == id; });
        if (it->isEmpty())
            self->m_listeners.erase(it);
    };
}

void HostServices::publish(const QString& event, const QVariant& payload) {
    // Called on this object's thread, AutoConnection delivers at once; from another thread the
    // delivery is queued to this object's thread. Event and payload are copied into the lambda.
    QMetaObject::invokeMethod(
        this, [this, event, payload] { deliver(event, payload); }, Qt::AutoConnection);
}

void HostServices::deliver(const QString& event, const QVariant& payload) {
    // A copy, so listeners may unsubscribe while they are told.
    const QList<Listener> listeners = m_listeners.value(event);
    for (const Listener& l : listeners)
        if (l.fn)
            l.fn(payload);
}

void HostServices::setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }

// Both are replaced together, because one test launcher goes with its own quit.
void HostServices::setInstallerLauncher(StartProcess start, std::function<void()> quit) {
    m_startProcess = std::move(start);
    m_quit = std::move(quit);
}

void HostServices::downloadAndInstallUpdate(const QVariantMap& args, ServiceCallback done) {
    const QString address = args.value(QStringLiteral("url")).toString();
    const QUrl url(address);
    // The address is checked before any thread is created.
    if (!isHttpsAddress(url)) {
        done({{}, QStringLiteral("安装包地址不是 https 地址: %1").arg(address)});
        return;
    }
    QByteArray expectedSha256;
    // Only the key's presence turns the check on: an absent key downloads unchecked, while a
    // present but unusable value, an empty one included, fails.
    if (args.contains(QStringLiteral("sha256"))) {
        // A checksum that cannot be compared would let any file through; refuse instead.
        expectedSha256 = normalisedSha256(args.value(QStringLiteral("sha256")).toString());
        if (expectedSha256.isEmpty()) {
            done({{}, QStringLiteral("安装包校验失败")});
            return;
        }
    }

    // One thread per download; the download object is moved onto it, starts when the thread starts
    // and is deleted when the thread finishes.
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("update download"));
    auto* download = new UpdateDownload(url, installerFileName(address), expectedSha256, m_installerSizeLimit);
    download->moveToThread(thread);
    connect(thread, &QThread::started, download, &UpdateDownload::start);
    connect(thread, &QThread::finished, download, &QObject::deleteLater);
    // The download lives on the worker thread, so progress arrives queued on this object's thread
    // and can go straight to deliver.
    connect(download, &UpdateDownload::progress, this, [this](quint64 downloaded, quint64 total, quint32 percent) {
        deliver(events::updateProgress, QVariantMap{{QStringLiteral("downloaded"), downloaded},
                                                    {QStringLiteral("total"), total},
                                                    {QStringLiteral("percent"), percent}});
    });
    connect(download, &UpdateDownload::finished, this,
            [this, thread, done = std::move(done)](bool ok, const QString& path, const QString& error) {
                // The thread is told to stop first; its finished handler below later takes it out
                // of m_downloads.
                thread->quit();
                if (ok)
                    startInstaller(path, done);
                else
                    done({{}, error});
            });
    connect(thread, &QThread::finished, this, [this, thread] {
        m_downloads.removeOne(thread);
        thread->deleteLater();
    });
    // Listed before starting, so the destructor can wait for a download that is already running.
    m_downloads.append(thread);
    thread->start();
}

void HostServices::startInstaller(const QString& path, const ServiceCallback& done) {
    const InstallerCommand command = installerCommand(path);
#ifndef Q_OS_WIN
    // Elsewhere a downloaded file is not executable until it is made so; only its owner may run it.
    if (command.program == path)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
    // If the launcher fails, the call answers with its error and the application keeps running.
    if (const std::optional<QString> error = m_startProcess(command.program, command.arguments)) {
        done({{}, *error});
        return;
    }
    // The quit comes before the answer; with an application object exit only ends the event loop
    // later, so done still runs.
    m_quit();
    done({});
}

void HostServices::saveFileNative(const QVariantMap& args, ServiceCallback done) {
    const QByteArray data = args.value(QStringLiteral("data")).toByteArray();
    const QString defaultName = args.value(QStringLiteral("defaultName")).toString();
    // Without a dialog the path is empty and the call ends as canceled.
    const QString path = m_saveDialog ? m_saveDialog(defaultName, saveDialogFilter(defaultName)) : QString();
    if (path.isEmpty()) {
        done({{}, kCanceled});
        return;
    }
    // The write (with its flush to disk) runs on the pool, so a large archive does not stall
    // the window; the call still completes only once the file is written.
    runInBackground(
        this, [path, data] { return writeFileWhole(path, data); },
        [path, done](const std::optional<QString>& error) {
            // On success the reply's result is the path chosen in the dialog.
            if (error)
                done({{}, *error});
            else
                done({path, std::nullopt});
        });
}

QString saveDialogFilter(const QString& defaultName) {
    // The match is case-sensitive: "plan.zip" gets the ZIP filter, "plan.ZIP" the PNG one.
    if (defaultName.toUtf8().size() >= 4 && defaultName.endsWith(QLatin1String(".zip"), Qt::CaseSensitive))
        return QStringLiteral("ZIP Archive (*.zip)");
    return QStringLiteral("PNG Image (*.png)");
}

std::optional<QString> writeFileWhole(const QString& path, const QByteArray& data) {
    const QFileInfo target(path);
    if (target.exists()) {
        if (target.isDir())
            return QString::fromLocal8Bit(std::strerror(EISDIR));
        // Renaming over a read-only file would succeed where writing into it would not; the
        // user marked it read-only, so it is refused the way an open for writing is.
        QFile probe(path);
        // Opening for append tests write access without truncating the existing file; a refused
        // open returns the OS's error text.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
            return probe.errorString();
        probe.close();
        // An open can succeed for a user who overrides permissions, so the mode bits are checked
        // as well.
        if (!hasAnyWriteBit(target.permissions()))
            return QString::fromLocal8Bit(std::strerror(EACCES));
    }
    // QSaveFile writes to a temporary file and renames it over the target only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(data) != data.size()) {
        // The error text is taken before cancelWriting discards the temporary file and leaves the
        // target as it was.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

SaveFileFn saveFileThrough(HostServices& host) {
    // A save function that outlives the host fails with a message instead of calling into a
    // destroyed object.
    QPointer<HostServices> services(&host);
    return [services](QByteArray data, QString defaultName, std::function<void(const SaveOutcome&)> done) {
        if (!services) {
            done(SaveOutcome::failed(QStringLiteral("保存服务不可用")));
            return;
        }
        services->call(
            services::saveFileNative, {{QStringLiteral("data"), data}, {QStringLiteral("defaultName"), defaultName}},
            [done = std::move(done)](const ServiceReply& reply) {
                // A successful reply's result is the saved path, passed on as a string.
                done(reply.error ? SaveOutcome::failed(*reply.error) : SaveOutcome::saved(reply.result.toString()));
            });
    };
}

}  // namespace tarmelo
