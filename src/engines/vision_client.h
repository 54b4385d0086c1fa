#pragma once

#include "engines/engine_client.h"
#include "engines/engine_message.h"
#include "engines/read_pixels.h"
#include "model/geometry.h"

#include <QImage>
#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>

namespace tarmelo {

// The client side of the classical vision engine. Lives on the UI thread; the engine runs on its
// own thread and is started by the first operation. Callbacks run on the UI thread, exactly once
// (none when the client is destroyed first).
class VisionClient : public QObject {
    Q_OBJECT
public:
    explicit VisionClient(QObject* parent = nullptr);
    // Tests shorten the limits and swap the engine.
    VisionClient(EngineLimits limits, EngineFactory factory, QObject* parent = nullptr);
    ~VisionClient() override;

    // Completes when the engine is ready: the start every operation waits for.
    void start(std::function<void(std::optional<QString> error)> done);

    // Outlines of the yard on `picture`, in its pixels (possibly none). Works on a copy reduced
    // to 1600 pixels on its longer side.
    void detectOutlines(const QImage& picture, std::function<void(EngineReply<QList<Polygon>>)> done);
    // The magic wand: the region of similar colour around `seed`, in the picture's pixels, or an
    // empty polygon when nothing fits. Works at full size.
    void wandSelect(const QImage& picture, Point seed, int tolerance, std::function<void(EngineReply<Polygon>)> done);
    // Every slot inside `box` (image pixels) by the magic wand at the AI grid's probe points, laid
    // over the full-size picture; in image pixels and reading order. A box under six pixels on a
    // side at the AI input scale yields none without starting anything.
    void wandGrid(const QImage& picture, const QRectF& box, int tolerance,
                  std::function<void(EngineReply<BoxSlots>)> done);
    // The outline of a mask (one byte per pixel, nonzero inside; handed over) in its pixels, or
    // an empty polygon.
    void maskToPolygon(QByteArray mask, int width, int height, std::function<void(EngineReply<Polygon>)> done);

    EngineClient& channel() { return *m_channel; }

private:
    // Reads the picture's pixels off the UI thread, then sends `request` carrying them.
    void sendPicture(const QImage& picture, double factor, EngineMessage request,
                     std::function<void(EngineReply<EngineMessage>)> done, int limitMs = 0);

    EngineClient* m_channel;
};

}  // namespace tarmelo
