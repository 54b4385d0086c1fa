#pragma once

#include "engines/engine_message.h"

#include <QObject>

namespace tarmelo {

// The worker side of the channel: a QObject living on its own thread. The client delivers each
// message through receive(); the engine answers through replied(), from its own thread.
class Engine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Handles one message. A failure that escapes the handler is still answered: "init" with
    // "init-error", a request with an error result, anything else as a worker error.
    void receive(EngineMessage message);

Q_SIGNALS:
    void replied(const tarmelo::EngineMessage& message);
    // A fault of the worker itself, outside any reply. An empty text means none was given.
    void workerError(const QString& text);

protected:
    // Handles "init" and the requests. May answer later (from the engine's own event loop);
    // a request of an unknown type gets no answer.
    virtual void handle(EngineMessage message) = 0;

    void replyReady();
    void replyInitError(const QString& text);
    // Sends `result` as the "result" of request `id`.
    void replyResult(qint64 id, EngineMessage result);
    void replyError(qint64 id, const QString& text);
    // Tells the client how the start is coming along (a "progress" message).
    void reportProgress(const QString& file, qint64 received, qint64 total);
    void reportWorkerError(const QString& text);
};

}  // namespace tarmelo
