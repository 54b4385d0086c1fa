#include "host/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace tarmelo {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "tarmelo.host.instance")

// One JSON object per connection, on one line: {"files": [...]}; the answer is "ok\n".
const QByteArray kAnswer = QByteArrayLiteral("ok\n");
const QString kFilesKey = QStringLiteral("files");
// A start that connects but never finishes its message is dropped after this long.
constexpr int kMessageMs = 5000;

}  // namespace

SingleInstance::SingleInstance(const QString& socketPath, QObject* parent) : QObject(parent), m_socketPath(socketPath) {
#ifdef Q_OS_WIN
    const QString lockPath = QDir::temp().filePath(QStringLiteral("tarmelo-start.lock"));
#else
    const QString lockPath = m_socketPath + QStringLiteral(".lock");
#endif
    m_startLock = std::make_unique<QLockFile>(lockPath);
    // A lock left by a copy that died while starting is taken over at once; QLockFile sees that
    // its process is gone. A live one that hangs is waited for a while, then passed by.
    if (!m_startLock->tryLock(kStartWaitMs))
        qCWarning(lcInstance) << "another start holds" << lockPath << "; going on without it";
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
#ifdef Q_OS_WIN
    // Pipe names are global, so the user's name keeps two users' windows apart.
    return QStringLiteral("com.orva.tarmelo-") + qEnvironmentVariable("USERNAME");
#else
    // The runtime folder belongs to the user alone (Qt makes sure it is 0700).
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("tarmelo.socket"));
#endif
}

bool SingleInstance::handOver(const QStringList& files, int answerMs) {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(answerMs))
        return false;  // nobody listens: no copy runs, or one crashed and left its socket
#ifdef Q_OS_WIN
    // The running copy may bring its window to the front only with this start's leave.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    QJsonObject message;
    message.insert(kFilesKey, QJsonArray::fromStringList(files));
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    QByteArray answer;
    QDeadlineTimer deadline(answerMs);
    while (!answer.endsWith('\n') && !deadline.hasExpired()) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(deadline.remainingTime()));
        else if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.readAll();
    }
    if (answer == kAnswer)
        return true;
    qCWarning(lcInstance) << "the running copy did not answer in time; opening a window of our own";
    return false;
}

bool SingleInstance::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever holds the name did not answer (or is gone): later starts come to this copy.
    QLocalServer::removeServer(m_socketPath);
    const bool listening = m_server->listen(m_socketPath);
    if (!listening)
        qCWarning(lcInstance) << "cannot listen on" << m_socketPath << ":" << m_server->errorString();
    m_startLock->unlock();
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
            QTimer::singleShot(kMessageMs, socket, [socket] { socket->abort(); });
            readMessage(socket);
        }
    });
    return listening;
}

void SingleInstance::readMessage(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxMessageBytes)
            socket->abort();
        return;
    }
    const QJsonDocument message = QJsonDocument::fromJson(socket->readLine(kMaxMessageBytes));
    const QJsonValue files = message.object().value(kFilesKey);
    if (!files.isArray()) {
        socket->abort();
        return;
    }
    QStringList paths;
    for (const QJsonValue& file : files.toArray())
        if (file.isString())
            paths << file.toString();
    Q_EMIT filesReceived(paths);
    socket->write(kAnswer);
    socket->disconnectFromServer();
}

}  // namespace tarmelo
