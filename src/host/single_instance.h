#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace tarmelo {

// One window per user. A start first tries to hand its files to a running copy through a local
// socket in the per-user runtime folder; only when nobody confirms them in time (no copy, a copy
// left over after a crash, or one that hangs) does it open its own window and answer later starts
// itself. From construction until listen(), a lock keeps two starts at the same moment from both
// opening a window.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a running copy may take to confirm handed files before this start goes its own way.
    static constexpr int kAnswerMs = 2000;
    // How long a start waits for another one that is still starting (and holds the lock).
    static constexpr int kStartWaitMs = 10000;
    // What a later start may send at most; more is not a list of file names.
    static constexpr qint64 kMaxMessageBytes = 1 << 20;

    explicit SingleInstance(const QString& socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // <per-user runtime folder>/tarmelo.socket; on Windows a pipe name carrying the user's name.
    static QString defaultSocketPath();

    // True when a running copy confirmed `files` (possibly none: it just comes to the front).
    bool handOver(const QStringList& files, int answerMs = kAnswerMs);
    // Takes over the socket (also from a copy that did not answer) and releases the start lock.
    // False when the socket cannot be made: the window works, later starts open their own.
    bool listen();

Q_SIGNALS:
    // A later start handed these files over; the window should come to the front.
    void filesReceived(const QStringList& files);

private:
    void readMessage(QLocalSocket* socket);

    QString m_socketPath;
    std::unique_ptr<QLockFile> m_startLock;
    QLocalServer* m_server = nullptr;
};

}  // namespace tarmelo
