#pragma once

#include "model/geometry.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QString>

#include <optional>

namespace tarmelo {

Q_DECLARE_LOGGING_CATEGORY(lcEngines)

// Message types of the engine channel.
namespace engine_messages {
inline const QString init = QStringLiteral("init");
inline const QString ready = QStringLiteral("ready");
inline const QString initError = QStringLiteral("init-error");
inline const QString result = QStringLiteral("result");
// Sent by a starting engine while it works towards "ready"; no reply to anything.
inline const QString progress = QStringLiteral("progress");
}  // namespace engine_messages

// A box by its corners, in the pixels of the picture an engine was given.
struct GridRect {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

// One message of the engine channel, in either direction. Fields a type does not use stay at
// their defaults. `data` and `mask` are handed over: senders move them in and never touch them
// again, so the bytes reach the other thread without a copy.
struct EngineMessage {
    QString type;
    qint64 id = 0;  // requests and their results; 0 for "init", "ready" and "init-error"

    // "init"
    QString apiBaseUrl;  // AI: the service base address

    // Pictures (RGBA, not premultiplied, width × height × 4 bytes, rows from the top) and masks
    // (one byte per pixel, nonzero inside).
    QByteArray data;
    QByteArray mask;
    int width = 0;
    int height = 0;

    // Request arguments.
    Point seed;
    double tolerance = 0;
    QList<Point> points;  // probe points of a grid request
    GridRect rect;        // the box a grid request searches

    // "progress": a model file on its way, `received` of `total` bytes (`total` 0: not announced).
    QString file;
    qint64 received = 0;
    qint64 total = 0;

    // Results. A present, non-empty `error` fails the request.
    std::optional<QString> error;
    QList<Polygon> polygons;
    int inferred = 0;  // of a grid's polygons, how many rows implied rather than a probe found
    std::optional<Polygon> polygon;
};

// What a box recognition found: slots in reading order, `inferred` of them implied by their rows
// (bays under parked trucks) rather than seen.
struct BoxSlots {
    QList<Polygon> polygons;
    int inferred = 0;
};

// What a client operation hands its caller: the value, or the failure's message.
template <typename T>
struct EngineReply {
    T value{};
    std::optional<QString> error;
    bool ok() const { return !error.has_value(); }

    static EngineReply success(T v) { return EngineReply{std::move(v), std::nullopt}; }
    static EngineReply failure(QString text) { return EngineReply{T{}, std::move(text)}; }
};

}  // namespace tarmelo

Q_DECLARE_METATYPE(tarmelo::EngineMessage)
