/*
 * Runs each incoming message through the subclass's handle and turns any exception that escapes it
 * into a reply chosen by the message's type and id. The reply helpers build an EngineMessage and
 * emit it through replied; worker faults go out through workerError instead.
 */
#include "engines/engine.h"

#include <exception>

namespace tarmelo {

Q_LOGGING_CATEGORY(lcEngines, "tarmelo.engines")

void Engine::receive(EngineMessage message) {
    // Copied first because the message is moved into handle, and the catch path still needs both
    // values.
    const QString type = message.type;
    const qint64 id = message.id;
    QString failure;
    try {
        handle(std::move(message));
        return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        // Nothing to tell; the texts below stand in.
    }
    qCWarning(lcEngines) << "engine fault while handling" << type << id << failure;
    // For example, a message with id 0 that is not "init" has no request to answer, so it becomes
    // a worker error.
    if (type == engine_messages::init)
        replyInitError(failure);  // empty: the client names the failure itself
    else if (id > 0)
        replyError(id, failure.isEmpty() ? QStringLiteral("未知错误") : failure);
    else
        reportWorkerError(failure);
}

void Engine::replyReady() {
    EngineMessage m;
    m.type = engine_messages::ready;
    Q_EMIT replied(m);
}

void Engine::replyInitError(const QString& text) {
    EngineMessage m;
    m.type = engine_messages::initError;
    m.error = text;
    Q_EMIT replied(m);
}

void Engine::replyResult(qint64 id, EngineMessage result) {
    result.type = engine_messages::result;
    result.id = id;
    Q_EMIT replied(result);
}

// An error goes out as a "result" message for `id` with only its error text set.
void Engine::replyError(qint64 id, const QString& text) {
    EngineMessage m;
    m.error = text;
    replyResult(id, std::move(m));
}

void Engine::reportProgress(const QString& file, qint64 received, qint64 total) {
    EngineMessage m;
    m.type = engine_messages::progress;
    m.file = file;
    m.received = received;
    m.total = total;
    Q_EMIT replied(m);
}

void Engine::reportWorkerError(const QString& text) { Q_EMIT workerError(text); }

}  // namespace tarmelo
