/*
 * Runs one engine from the UI thread. start() asks the factory for an Engine, moves it to its own
 * low-priority QThread and sends the profile's init message. Everyone who calls start() meanwhile
 * shares one StartRecord until "ready", "init-error", a worker error or the init timer settles
 * them all. request() waits on start(); send() then numbers the message, arms a timer for it and
 * files it in m_pending under its worker, and onMessage matches results back by id. Workers are
 * keyed by serial, and a replaced worker stays until no pending request names it.
 */
#include "engines/engine_client.h"

#include "engines/engine.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

namespace tarmelo {

namespace {

const QString kUnknownError = QStringLiteral("未知错误");

// Callers move the waiter list out of m_start and reset it first, so a waiter that calls start()
// again begins a new attempt.
void notify(const QList<EngineClient::StartDone>& waiters, const std::optional<QString>& error) {
    for (const auto& waiter : waiters)
        waiter(error);
}

// Parented to the client, so timers still alive at destruction go with it.
QTimer* singleShotTimer(QObject* parent, int ms) {
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(ms);
    return timer;
}

// Timers are dropped from inside their own timeout as well, so never delete them directly.
void dropTimer(QTimer* timer) {
    if (!timer)
        return;
    // Stopping first keeps a timer that is waiting for deferred deletion from firing again.
    timer->stop();
    timer->deleteLater();
}

}  // namespace

EngineClient::EngineClient(EngineProfile profile, EngineFactory factory, QObject* parent)
    : QObject(parent), m_profile(std::move(profile)), m_factory(std::move(factory)) {}

// Disconnecting each engine keeps replies queued during the waits from reaching the client;
// current, retired and stopping threads are all quit and joined before deletion.
EngineClient::~EngineClient() {
    for (const Worker& w : std::as_const(m_workers)) {
        disconnect(w.engine, nullptr, this, nullptr);
        m_stopping.append(w.thread);
    }
    m_workers.clear();
    for (QThread* thread : std::as_const(m_stopping)) {
        thread->quit();
        thread->wait();
        delete thread;
    }
}

// Any failure resets m_start, so the state falls back to NotStarted rather than staying at
// Starting.
EngineClient::State EngineClient::state() const {
    if (!m_start)
        return State::NotStarted;
    return m_start->ready ? State::Ready : State::Starting;
}

// Once ready, done runs synchronously with no error; during a start it joins the waiters, so no
// second worker is made.
void EngineClient::start(StartDone done) {
    if (m_start) {
        if (m_start->ready)
            done(std::nullopt);
        else
            m_start->waiters.append(std::move(done));
        return;
    }

    // Every attempt gets a new serial, failed ones included, so a timer or signal from an
    // abandoned attempt never matches the new record.
    const int serial = ++m_workerSerial;
    m_start.emplace();
    m_start->worker = serial;
    m_start->waiters.append(std::move(done));

    // The record is dropped before notifying, so the next start() tries from scratch; the reason
    // follows createFailedText.
    if (const std::optional<QString> reason = createWorker(serial)) {
        qCWarning(lcEngines) << m_profile.name << "worker could not be created:" << *reason;
        const QList<StartDone> waiters = std::move(m_start->waiters);
        m_start.reset();
        notify(waiters, m_profile.createFailedText + *reason);
        return;
    }
    // Only now does the new worker become current, so stopIdleRetired can quit older workers that
    // owe nothing.
    m_current = serial;
    stopIdleRetired();

    QTimer* timer = singleShotTimer(this, m_profile.limits.initMs);
    connect(timer, &QTimer::timeout, this, [this, serial] { onInitTimeout(serial); });
    m_start->initTimer = timer;
    timer->start();
    qCDebug(lcEngines) << m_profile.name << "starting worker" << serial;
    // The profile's init is copied here, so setInitMessage affects only later starts.
    deliver(serial, m_profile.init);
}

// On a failed start, done gets that start's error text and nothing is sent.
void EngineClient::request(EngineMessage request, RequestDone done, int limitMs) {
    start([this, message = std::move(request), done = std::move(done),
           limitMs](const std::optional<QString>& error) mutable {
        if (error) {
            done(EngineReply<EngineMessage>::failure(*error));
            return;
        }
        send(std::move(message), std::move(done), limitMs);
    });
}

// Returns the failure reason, or nullopt on success; a factory exception gives its what() text,
// and a missing factory or a null engine gives kUnknownError.
std::optional<QString> EngineClient::createWorker(int serial) {
    std::unique_ptr<Engine> engine;
    try {
        engine = m_factory ? m_factory() : nullptr;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return kUnknownError;
    }
    if (!engine)
        return kUnknownError;

    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("tarmelo-%1-%2").arg(m_profile.name).arg(serial));
    engine->moveToThread(thread);
    Engine* raw = engine.release();
    connect(thread, &QThread::finished, raw, &QObject::deleteLater);
    // Each lambda captures the serial, so replies and errors can be told apart by worker.
    connect(raw, &Engine::replied, this, [this, serial](const EngineMessage& message) { onMessage(serial, message); });
    connect(raw, &Engine::workerError, this, [this, serial](const QString& text) { onWorkerError(serial, text); });
    // Below the UI thread where the platform honours it: a busy engine must not starve the UI.
    thread->start(QThread::LowPriority);
    // No event loop will run the engine's deleteLater here, so both objects are deleted directly.
    if (!thread->isRunning()) {
        delete raw;
        delete thread;
        return QStringLiteral("线程无法启动");
    }
    m_workers.insert(serial, Worker{thread, raw});
    return std::nullopt;
}

void EngineClient::send(EngineMessage request, RequestDone done, int limitMs) {
    // Normally reached from a start callback; if the record was reset since, the request goes
    // through the start path again.
    if (!m_start || !m_start->ready) {
        // The engine went away between its "ready" and this request: start a fresh one.
        this->request(std::move(request), std::move(done), limitMs);
        return;
    }
    // Ids start at 1 and never repeat, so a late result of a timed-out request finds no entry and
    // is dropped.
    const qint64 id = ++m_counter;
    request.id = id;
    // Zero or negative takes the profile default: with the vision defaults, request(msg, done)
    // waits 30000 ms.
    QTimer* timer = singleShotTimer(this, limitMs > 0 ? limitMs : m_profile.limits.requestMs);
    connect(timer, &QTimer::timeout, this, [this, id] { onRequestTimeout(id); });
    // Recording the serial keeps a retired worker alive while this entry exists.
    m_pending.insert(id, Pending{std::move(done), timer, m_start->worker});
    timer->start();
    deliver(m_start->worker, std::move(request));
}

void EngineClient::deliver(int worker, EngineMessage message) {
    // A stopped worker is absent, so value() yields a null engine and the message is dropped; the
    // request's timer still settles its caller.
    Engine* engine = m_workers.value(worker).engine;
    if (!engine)
        return;
    // A moved capture: the engine thread receives the only reference to the buffers.
    QMetaObject::invokeMethod(
        engine, [engine, m = std::move(message)]() mutable { engine->receive(std::move(m)); }, Qt::QueuedConnection);
}

// Results match by id whatever worker sent them; other types count only from the worker now
// starting.
void EngineClient::onMessage(int worker, const EngineMessage& message) {
    if (message.type == engine_messages::result) {
        const auto it = m_pending.find(message.id);
        if (it == m_pending.end()) {
            qCDebug(lcEngines) << m_profile.name << "dropped a reply to no waiting request:" << message.id;
            return;
        }
        Pending pending = std::move(it.value());
        m_pending.erase(it);
        // Removing the entry first lets stopIdleRetired quit the sender if it is retired and owes
        // nothing more.
        dropTimer(pending.timer);
        stopIdleRetired();
        // An error that is present but empty counts as success.
        if (message.error && !message.error->isEmpty())
            pending.done(EngineReply<EngineMessage>::failure(*message.error));
        else
            pending.done(EngineReply<EngineMessage>::success(message));
        return;
    }

    // A second "ready", or a late message from an abandoned attempt, falls to the ignore branch.
    const bool startingHere = m_start && m_start->worker == worker && !m_start->ready;
    if (message.type == engine_messages::ready && startingHere) {
        dropTimer(m_start->initTimer);
        m_start->initTimer = nullptr;
        m_start->ready = true;
        const QList<StartDone> waiters = std::move(m_start->waiters);
        m_start->waiters.clear();
        qCDebug(lcEngines) << m_profile.name << "worker" << worker << "ready";
        notify(waiters, std::nullopt);
    } else if (message.type == engine_messages::progress && startingHere) {
        Q_EMIT progress(message);
    } else if (message.type == engine_messages::initError && startingHere) {
        const QString text = message.error && !message.error->isEmpty() ? *message.error : m_profile.initFailedText;
        qCWarning(lcEngines) << m_profile.name << "init failed:" << text;
        dropTimer(m_start->initTimer);
        const QList<StartDone> waiters = std::move(m_start->waiters);
        // Reset before stopWorker and notify, so a waiter that retries gets a new serial.
        m_start.reset();
        stopWorker(worker);
        notify(waiters, text);
    } else {
        qCDebug(lcEngines) << m_profile.name << "ignored" << message.type << "from worker" << worker;
    }
}

void EngineClient::onWorkerError(int worker, const QString& text) {
    qCWarning(lcEngines) << m_profile.name << "worker" << worker << "error:" << text;
    // Errors from retired workers are only logged; one from the current worker, starting or ready,
    // ends its record.
    if (!m_start || m_start->worker != worker)
        return;
    // The worker keeps running and may still answer what it was given; the next operation
    // starts a fresh one.
    dropTimer(m_start->initTimer);
    // The worker is not stopped; it stays current until a new start changes m_current, and
    // stopIdleRetired then quits it once it owes nothing.
    const QList<StartDone> waiters = std::move(m_start->waiters);
    m_start.reset();
    notify(waiters, m_profile.workerErrorText + (text.isEmpty() ? kUnknownError : text));
}

void EngineClient::onInitTimeout(int worker) {
    // Discards a timeout left from an earlier attempt or from a start that has since succeeded.
    if (!m_start || m_start->worker != worker || m_start->ready)
        return;
    qCWarning(lcEngines) << m_profile.name << "init timed out";
    dropTimer(m_start->initTimer);
    const QList<StartDone> waiters = std::move(m_start->waiters);
    m_start.reset();
    stopWorker(worker);
    notify(waiters, m_profile.initTimeoutText);
}

void EngineClient::stopEngine(const QString& waitersText) {
    if (!m_start)
        return;
    const int worker = m_start->worker;
    const bool ready = m_start->ready;
    dropTimer(m_start->initTimer);
    const QList<StartDone> waiters = std::move(m_start->waiters);
    m_start.reset();
    qCDebug(lcEngines) << m_profile.name << "stopping worker" << worker;
    if (ready) {
        // Retired: it goes once it owes no reply.
        m_current = 0;
        stopIdleRetired();
    } else {
        stopWorker(worker);
    }
    notify(waiters, waitersText);
}

// The worker keeps running; its late result will find no entry.
void EngineClient::onRequestTimeout(qint64 id) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    Pending pending = std::move(it.value());
    m_pending.erase(it);
    dropTimer(pending.timer);
    qCWarning(lcEngines) << m_profile.name << "request" << id << "timed out";
    stopIdleRetired();
    pending.done(EngineReply<EngineMessage>::failure(m_profile.requestTimeoutText));
}

void EngineClient::stopWorker(int worker) {
    // take() removes the entry, so a second call for the same serial finds a null thread and does
    // nothing.
    const Worker w = m_workers.take(worker);
    if (!w.thread)
        return;
    disconnect(w.engine, nullptr, this, nullptr);
    m_stopping.append(w.thread);
    // The thread stays in m_stopping until it finishes, so the destructor can still wait for it.
    connect(w.thread, &QThread::finished, this, [this, thread = w.thread] {
        m_stopping.removeOne(thread);
        thread->deleteLater();
    });
    w.thread->quit();
}

void EngineClient::stopIdleRetired() {
    // Keys are copied because stopWorker removes entries during the loop.
    const QList<int> serials = m_workers.keys();
    for (int serial : serials) {
        if (serial == m_current)
            continue;
        const bool owesReplies = std::any_of(m_pending.cbegin(), m_pending.cend(),
                                             [serial](const Pending& p) { return p.worker == serial; });
        if (!owesReplies)
            stopWorker(serial);
    }
}

}  // namespace tarmelo
