#pragma once

#include "engines/engine_message.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QThread;
class QTimer;

namespace tarmelo {

class Engine;

// Time limits of one engine, in milliseconds. Tests shorten them.
struct EngineLimits {
    int initMs = 30000;
    int requestMs = 30000;
};

// What tells one engine's channel apart from another's: its "init" message, its limits and
// the texts its failures carry.
struct EngineProfile {
    QString name;  // for the diagnostic log
    EngineMessage init;
    EngineLimits limits;
    QString createFailedText;  // followed by the reason
    QString initTimeoutText;
    QString initFailedText;   // "init-error" without a text of its own
    QString workerErrorText;  // followed by the reason, or by "未知错误"
    QString requestTimeoutText;
};

// Makes the engine for a new worker; throws (with a reason) when it cannot.
using EngineFactory = std::function<std::unique_ptr<Engine>()>;

// The UI-thread side of the channel to one engine: starts the engine lazily with the "init"
// handshake (one start shared by everyone who asks meanwhile), numbers the requests, keeps one
// timer per request and matches replies by id. Touched only on the UI thread, so no locks.
class EngineClient : public QObject {
    Q_OBJECT
public:
    using StartDone = std::function<void(std::optional<QString> error)>;
    using RequestDone = std::function<void(EngineReply<EngineMessage> reply)>;

    enum class State { NotStarted, Starting, Ready };

    EngineClient(EngineProfile profile, EngineFactory factory, QObject* parent = nullptr);
    // Waits for the workers to finish the message they are on; outstanding callers are dropped.
    ~EngineClient() override;

    // Completes once the engine has answered "ready" (at once when it already has).
    void start(StartDone done);
    // Starts the engine if needed, then sends `request` with the next id; `done` receives the
    // whole "result" reply or the failure's text, exactly once. `limitMs` 0 takes the default.
    void request(EngineMessage request, RequestDone done, int limitMs = 0);

    State state() const;
    qint64 lastId() const { return m_counter; }
    int pendingCount() const { return int(m_pending.size()); }
    int liveWorkers() const { return int(m_workers.size()); }
    const EngineProfile& profile() const { return m_profile; }
    void setLimits(EngineLimits limits) { m_profile.limits = limits; }
    // The "init" message of engines started from now on (one already running keeps its own).
    void setInitMessage(EngineMessage init) { m_profile.init = std::move(init); }
    // Ends the current engine: one still starting stops at once and its waiters fail with
    // `waitersText`; a ready one finishes the requests it owes and then stops. The next request
    // starts a fresh engine.
    void stopEngine(const QString& waitersText);

    // The serial of the newest worker, 0 before the first: a new number means a fresh engine
    // that remembers nothing of the old one's requests.
    int currentWorker() const { return m_current; }

Q_SIGNALS:
    // A "progress" message of the engine that is starting.
    void progress(const tarmelo::EngineMessage& message);

private:
    struct Worker {
        QThread* thread = nullptr;
        Engine* engine = nullptr;
    };
    struct StartRecord {
        int worker = 0;
        bool ready = false;
        QTimer* initTimer = nullptr;
        QList<StartDone> waiters;
    };
    struct Pending {
        RequestDone done;
        QTimer* timer = nullptr;
        int worker = 0;
    };

    std::optional<QString> createWorker(int serial);
    void send(EngineMessage request, RequestDone done, int limitMs);
    void deliver(int worker, EngineMessage message);
    void onMessage(int worker, const EngineMessage& message);
    void onWorkerError(int worker, const QString& text);
    void onInitTimeout(int worker);
    void onRequestTimeout(qint64 id);
    void stopWorker(int worker);
    void stopIdleRetired();

    EngineProfile m_profile;
    EngineFactory m_factory;
    std::optional<StartRecord> m_start;
    QHash<int, Worker> m_workers;  // the current worker and retired ones that still owe replies
    QList<QThread*> m_stopping;    // asked to quit, not yet finished
    QHash<qint64, Pending> m_pending;
    qint64 m_counter = 0;
    int m_workerSerial = 0;
    int m_current = 0;  // the newest worker; older ones retire once they owe nothing
};

}  // namespace tarmelo
