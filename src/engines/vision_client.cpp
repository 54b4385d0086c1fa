/*
 * Turns each vision call from the UI into an engine message, and each reply into the typed result
 * its caller wants. Picture calls go through sendPicture, which chains three steps: wait for the
 * channel to start, read the picture's pixels (reduced by a factor), then send the request
 * carrying them. A failure at any step reaches the callback as that step's error and ends the
 * chain. Detection works on a reduced copy, so its points are scaled back. The grid call lays its
 * probe points at the AI input scale and takes them back to full size before sending.
 */
#include "engines/vision_client.h"

#include "engines/engine_profiles.h"
#include "engines/grid_segmentation.h"
#include "engines/vision_engine.h"

#include <algorithm>

namespace tarmelo {

namespace {

// Detection needs no more than this on the longer side.
constexpr double kDetectSide = 1600;
// A box recognition may take as long as the AI's.
constexpr int kGridLimitMs = 180000;

std::unique_ptr<Engine> makeVisionEngine() { return std::make_unique<VisionEngine>(); }

}  // namespace

VisionClient::VisionClient(QObject* parent) : VisionClient(EngineLimits{}, makeVisionEngine, parent) {}

VisionClient::VisionClient(EngineLimits limits, EngineFactory factory, QObject* parent)
    : QObject(parent), m_channel(new EngineClient(visionEngineProfile(limits), std::move(factory), this)) {}

VisionClient::~VisionClient() = default;

void VisionClient::start(std::function<void(std::optional<QString>)> done) { m_channel->start(std::move(done)); }

void VisionClient::detectOutlines(const QImage& picture, std::function<void(EngineReply<QList<Polygon>>)> done) {
    const int longer = std::max(picture.width(), picture.height());
    // The factor only ever shrinks: a 3200 × 1200 picture gets 1600 / 3200 = 0.5, and an 800-pixel
    // one keeps 1.0. An empty picture (longer 0) also keeps 1.0 instead of dividing by zero.
    const double factor = longer > 0 ? std::min(1.0, kDetectSide / longer) : 1.0;
    EngineMessage request;
    request.type = VisionEngine::detect;
    sendPicture(picture, factor, std::move(request),
                [factor, done = std::move(done)](EngineReply<EngineMessage> reply) {
                    if (!reply.ok()) {
                        done(EngineReply<QList<Polygon>>::failure(*reply.error));
                        return;
                    }
                    QList<Polygon> polygons = std::move(reply.value.polygons);
                    // The engine answers in the reduced picture's pixels, so dividing by the
                    // factor takes each point back. For example, x = 400 at factor 0.5 becomes
                    // 800. At factor 1 the loop is skipped.
                    if (factor < 1) {
                        for (Polygon& polygon : polygons)
                            for (Point& p : polygon)
                                p = Point{p.x / factor, p.y / factor};
                    }
                    done(EngineReply<QList<Polygon>>::success(std::move(polygons)));
                });
}

void VisionClient::wandSelect(const QImage& picture, Point seed, int tolerance,
                              std::function<void(EngineReply<Polygon>)> done) {
    EngineMessage request;
    request.type = VisionEngine::wand;
    request.seed = seed;
    request.tolerance = tolerance;
    sendPicture(picture, 1.0, std::move(request), [done = std::move(done)](EngineReply<EngineMessage> reply) {
        // A reply without a polygon becomes an empty polygon: the caller sees a success holding
        // nothing, not a failure.
        if (!reply.ok())
            done(EngineReply<Polygon>::failure(*reply.error));
        else
            done(EngineReply<Polygon>::success(reply.value.polygon.value_or(Polygon{})));
    });
}

void VisionClient::wandGrid(const QImage& picture, const QRectF& box, int tolerance,
                            std::function<void(EngineReply<BoxSlots>)> done) {
    // The AI grid's points, computed where the AI would lay them and taken back to full size.
    const double scale = grid::aiInputScale(picture.width(), picture.height());
    const std::optional<grid::ProbeGrid> probes = grid::probeGrid(box.x(), box.y(), box.width(), box.height(), scale);
    // With no probe grid the caller gets an empty success at once, without starting the engine or
    // reading any pixels.
    if (!probes) {
        done(EngineReply<BoxSlots>::success({}));
        return;
    }
    EngineMessage request;
    request.type = VisionEngine::wandGrid;
    request.tolerance = tolerance;
    // The box travels as its four edges, left, top, right, bottom, in full-size pixels.
    request.rect = {box.left(), box.top(), box.right(), box.bottom()};
    // probeGrid laid the points at the AI input scale, so dividing by that scale takes them back
    // to full size. For example, 200 at scale 0.25 becomes 800.
    for (const Point& p : probes->points)
        request.points.append({p.x / scale, p.y / scale});
    // Only this request passes kGridLimitMs; the other picture calls leave limitMs at its default
    // of 0.
    sendPicture(
        picture, 1.0, std::move(request),
        [done = std::move(done)](EngineReply<EngineMessage> reply) {
            if (!reply.ok())
                done(EngineReply<BoxSlots>::failure(*reply.error));
            else
                done(EngineReply<BoxSlots>::success({std::move(reply.value.polygons), reply.value.inferred}));
        },
        kGridLimitMs);
}

void VisionClient::maskToPolygon(QByteArray mask, int width, int height,
                                 std::function<void(EngineReply<Polygon>)> done) {
    EngineMessage request;
    request.type = VisionEngine::contour;
    request.mask = std::move(mask);
    request.width = width;
    request.height = height;
    m_channel->request(std::move(request), [done = std::move(done)](EngineReply<EngineMessage> reply) {
        if (!reply.ok())
            done(EngineReply<Polygon>::failure(*reply.error));
        else
            done(EngineReply<Polygon>::success(reply.value.polygon.value_or(Polygon{})));
    });
}

void VisionClient::sendPicture(const QImage& picture, double factor, EngineMessage request,
                               std::function<void(EngineReply<EngineMessage>)> done, int limitMs) {
    // The lambda holds its own QImage so the picture lives until its pixels are read. request and
    // done are moved from one lambda into the next, so each is handed on exactly once.
    m_channel->start([this, picture, factor, limitMs, request = std::move(request),
                      done = std::move(done)](const std::optional<QString>& error) mutable {
        if (error) {
            done(EngineReply<EngineMessage>::failure(*error));
            return;
        }
        readPixelsAsync(this, picture, factor,
                        [this, limitMs, request = std::move(request),
                         done = std::move(done)](EngineReply<PixelBuffer> pixels) mutable {
                            if (!pixels.ok()) {
                                done(EngineReply<EngineMessage>::failure(*pixels.error));
                                return;
                            }
                            // Width and height come from the pixel buffer, not the picture: with a
                            // factor below 1 they are those of the reduced copy the engine will
                            // read.
                            request.data = std::move(pixels.value.data);
                            request.width = pixels.value.width;
                            request.height = pixels.value.height;
                            m_channel->request(std::move(request), std::move(done), limitMs);
                        });
    });
}

}  // namespace tarmelo
