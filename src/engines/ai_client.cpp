/*
 * Runs AI segmentation through one engine channel, one operation at a time. Requests go into a
 * queue, and runNext hands each operation a release callback that starts the following one.
 * prepare starts the engine when needed and embeds a scaled copy of the picture unless the same
 * document, scale and worker were embedded last. Point and box segmentation work in the scaled
 * image and divide the polygons back to image pixels. Download progress is kept per file and
 * cleared when a start ends, is cancelled or the engine restarts.
 */
#include "engines/ai_client.h"

#include "engines/ai_engine.h"
#include "engines/engine_profiles.h"
#include "engines/grid_segmentation.h"
#include "engines/read_pixels.h"
#include "engines/vision_client.h"

#include <algorithm>
#include <memory>

namespace tarmelo {

namespace {

constexpr int kGridLimitMs = 180000;

// Converts engine coordinates back to image pixels. For example, with scale 0.5 the point (100,40)
// becomes (200,80); scale 1 returns the polygon untouched.
Polygon scaledBack(Polygon polygon, double scale) {
    if (scale != 1) {
        for (Point& p : polygon)
            p = Point{p.x / scale, p.y / scale};
    }
    return polygon;
}

}  // namespace

EngineFactory AiClient::engineFactory(AiEngineSetup setup) {
    return [setup] { return std::make_unique<AiEngine>(setup); };
}

AiClient::AiClient(VisionClient& vision, BaseUrl apiBaseUrl, AiEngineSetup setup, QObject* parent)
    : AiClient(vision, std::move(apiBaseUrl), engineFactory(std::move(setup)), EngineLimits{120000, 120000}, parent) {}

AiClient::AiClient(VisionClient& vision, BaseUrl apiBaseUrl, EngineFactory factory, EngineLimits limits,
                   QObject* parent)
    : QObject(parent), m_vision(vision), m_apiBaseUrl(std::move(apiBaseUrl)),
      m_channel(new EngineClient(aiEngineProfile(QString(), limits), std::move(factory), this)) {
    connect(m_channel, &EngineClient::progress, this, &AiClient::onProgress);
}

AiClient::~AiClient() = default;

void AiClient::onProgress(const EngineMessage& message) {
    // Progress is matched to entries by file name; a file not seen before gets a new entry at the
    // end, so files keep the order in which they first reported.
    auto it = std::find_if(m_download.begin(), m_download.end(),
                           [&message](const DownloadFile& f) { return f.file == message.file; });
    if (it == m_download.end())
        it = m_download.insert(m_download.end(), DownloadFile{message.file});
    it->received = message.received;
    it->total = message.total;
    Q_EMIT downloadChanged();
}

void AiClient::endDownload() {
    if (m_download.isEmpty())
        return;
    m_download.clear();
    Q_EMIT downloadChanged();
}

void AiClient::cancelDownload() {
    // Only a start still in progress can be cancelled; in any other state the call does nothing.
    if (m_channel->state() != EngineClient::State::Starting)
        return;
    qCInfo(lcEngines) << "ai model download cancelled";
    m_channel->stopEngine(cancelledText);
    endDownload();
}

void AiClient::restartEngine() {
    m_channel->stopEngine(restartedText);
    endDownload();
}

void AiClient::enqueue(Operation operation) {
    m_queue.append(std::move(operation));
    // An operation queued while another runs waits until that one releases.
    if (!m_running)
        runNext();
}

void AiClient::runNext() {
    if (m_queue.isEmpty()) {
        // m_running turns false only here, when the queue is drained, so the next enqueue starts
        // the queue again.
        m_running = false;
        return;
    }
    m_running = true;
    Operation operation = m_queue.takeFirst();
    // Whatever path the operation ends on, the next one starts exactly once.
    auto released = std::make_shared<bool>(false);
    operation([this, released] {
        if (std::exchange(*released, true))
            return;
        runNext();
    });
}

void AiClient::prepare(const QImage& picture, const QString& documentId, double scale, Prepared done) {
    // The API base URL is read while the channel is NotStarted, just before starting, not once at
    // construction.
    if (m_channel->state() == EngineClient::State::NotStarted) {
        EngineMessage init = m_channel->profile().init;
        init.apiBaseUrl = m_apiBaseUrl ? m_apiBaseUrl() : QString();
        m_channel->setInitMessage(init);
    }
    m_channel->start([this, picture, documentId, scale, done = std::move(done)](std::optional<QString> error) {
        endDownload();  // the start has ended, one way or the other
        if (error) {
            done(error);
            return;
        }
        // The record includes the worker, so a different worker embeds again even for the same
        // document and scale.
        const EmbeddingRecord wanted{documentId, scale, m_channel->currentWorker()};
        if (m_record == wanted) {
            done(std::nullopt);  // that engine still holds this picture's embedding
            return;
        }
        readPixelsAsync(this, picture, scale, [this, wanted, done](EngineReply<PixelBuffer> pixels) {
            if (!pixels.ok()) {
                done(pixels.error);
                return;
            }
            EngineMessage request;
            request.type = AiEngine::embed;
            request.data = std::move(pixels.value.data);
            request.width = pixels.value.width;
            request.height = pixels.value.height;
            m_channel->request(std::move(request), [this, wanted, done](EngineReply<EngineMessage> reply) {
                if (!reply.ok()) {
                    done(reply.error);
                    return;
                }
                // The record changes only after a successful embed, so a failed embed is tried
                // again by the next request.
                m_record = wanted;
                done(std::nullopt);
            });
        });
    });
}

void AiClient::segmentAtPoint(const QImage& picture, const QString& documentId, Point point,
                              std::function<void(EngineReply<Polygon>)> done) {
    // One scale serves the embedding, the seed and scaling the outline back, so all three agree.
    const double scale = grid::aiInputScale(picture.width(), picture.height());
    enqueue([this, picture, documentId, point, scale, done = std::move(done)](Release release) {
        prepare(picture, documentId, scale, [this, point, scale, release, done](std::optional<QString> error) {
            if (error) {
                release();
                done(EngineReply<Polygon>::failure(*error));
                return;
            }
            EngineMessage request;
            request.type = AiEngine::segment;
            // The seed is the click in scaled coordinates; at scale 0.5, a click at (300,120) is
            // sent as (150,60).
            request.seed = {point.x * scale, point.y * scale};
            m_channel->request(std::move(request), [this, scale, release, done](EngineReply<EngineMessage> reply) {
                release();  // the mask is ours: the engine may take the next operation
                if (!reply.ok()) {
                    done(EngineReply<Polygon>::failure(*reply.error));
                    return;
                }
                // An empty mask is reported as success with an empty polygon, not as a failure.
                if (reply.value.mask.isEmpty()) {
                    done(EngineReply<Polygon>::success({}));
                    return;
                }
                m_vision.maskToPolygon(
                    std::move(reply.value.mask), reply.value.width, reply.value.height,
                    [scale, done](EngineReply<Polygon> outline) {
                        if (!outline.ok())
                            done(outline);
                        else
                            done(EngineReply<Polygon>::success(scaledBack(std::move(outline.value), scale)));
                    });
            });
        });
    });
}

void AiClient::segmentInBox(const QImage& picture, const QString& documentId, const QRectF& box,
                            std::function<void(EngineReply<BoxSlots>)> done) {
    const double scale = grid::aiInputScale(picture.width(), picture.height());
    std::optional<grid::ProbeGrid> probes = grid::probeGrid(box.x(), box.y(), box.width(), box.height(), scale);
    // When no probe grid can be made for the box, the result is success with no polygons, and
    // nothing is queued or sent to the engine.
    if (!probes) {
        done(EngineReply<BoxSlots>::success({}));
        return;
    }
    enqueue([this, picture, documentId, scale, probes = std::move(*probes), done = std::move(done)](Release release) {
        prepare(picture, documentId, scale, [this, scale, probes, release, done](std::optional<QString> error) {
            if (error) {
                release();
                done(EngineReply<BoxSlots>::failure(*error));
                return;
            }
            EngineMessage request;
            request.type = AiEngine::segmentGrid;
            request.points = probes.points;
            request.rect = probes.region;
            // The grid request passes its own time limit, kGridLimitMs, with the request.
            m_channel->request(
                std::move(request),
                [scale, release, done](EngineReply<EngineMessage> reply) {
                    // Release comes before the reply is inspected, so an engine error does not
                    // hold up the queue.
                    release();
                    if (!reply.ok()) {
                        done(EngineReply<BoxSlots>::failure(*reply.error));
                        return;
                    }
                    QList<Polygon> polygons = std::move(reply.value.polygons);
                    for (Polygon& polygon : polygons)
                        polygon = scaledBack(std::move(polygon), scale);
                    // inferred is passed through unchanged alongside the scaled polygons.
                    done(EngineReply<BoxSlots>::success({std::move(polygons), reply.value.inferred}));
                },
                kGridLimitMs);
        });
    });
}

}  // namespace tarmelo
