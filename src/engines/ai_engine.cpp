/*
 * Runs the AI segmentation engine's requests against a model it loads on demand. The first init
 * message starts fetching the four model files through AiModelSource. Embed, segment and
 * segment_grid requests are then answered according to the load state, and those that arrive while
 * loading are parked and replayed in arrival order by finishLoad. An embed stores the encoder's
 * output inside AiModel together with the embedded, resized and field sizes. Later segment and
 * grid requests decode against that stored embedding, so an embed must come before them on the
 * same engine.
 */
#include "engines/ai_engine.h"

#include "engines/ai_model.h"
#include "engines/ai_model_files.h"
#include "engines/grid_segmentation.h"

#include <exception>

namespace tarmelo {

namespace {

// Falls back to a fixed text when the exception's message is empty, so an error reply never
// carries an empty text.
QString textOf(const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? QStringLiteral("未知错误") : text;
}

}  // namespace

AiEngine::AiEngine(AiEngineSetup setup) : m_setup(std::move(setup)) {}

AiEngine::~AiEngine() = default;

void AiEngine::handle(EngineMessage message) {
    // Only the first init starts loading; an init in any later state is dropped without a reply,
    // so a repeated init never reloads the model.
    if (message.type == engine_messages::init) {
        if (m_load == Load::NotStarted)
            startLoad(message.apiBaseUrl);
        return;
    }
    if (message.type != embed && message.type != segment && message.type != segmentGrid)
        return;  // no answer: the client's time limit ends it
    switch (m_load) {
    // A request before any init fails at once instead of waiting for a load that nothing has
    // started.
    case Load::NotStarted:
        replyError(message.id, QStringLiteral("AI 引擎尚未初始化"));
        break;
    case Load::Loading:
        // Parked whole, pixel data included, until finishLoad answers it.
        m_waiting.append(std::move(message));
        break;
    case Load::Failed:
        replyError(message.id, m_loadError);
        break;
    case Load::Loaded:
        serve(std::move(message));
        break;
    }
}

// Loading is set before the fetch because fetch may call back synchronously (cache hits or local
// assets), and finishLoad then moves the state on; setting it afterwards would overwrite Loaded or
// Failed.
void AiEngine::startLoad(const QString& apiBaseUrl) {
    m_load = Load::Loading;
    // Created here, on the engine's thread, so its network access lives there too.
    m_source = new AiModelSource(m_setup, this);
    m_source->setProgress(
        [this](const QString& file, qint64 received, qint64 total) { reportProgress(file, received, total); });
    m_source->configure(apiBaseUrl);
    // The processor settings, the model settings and both networks, all requested at once.
    m_source->fetch(ai_files::all(),
                    [this](std::optional<QString> error, QList<QByteArray> files) { finishLoad(error, files); });
}

// The files arrive in the order of ai_files::all(): processor settings, model settings, encoder,
// decoder; indexes 0 to 3 below rely on that order.
void AiEngine::finishLoad(std::optional<QString> error, const QList<QByteArray>& files) {
    if (!error) {
        try {
            m_processor = ai::parseProcessorConfig(files[0]);
            ai::checkModelConfig(files[1]);
            m_model = std::make_unique<AiModel>(files[2], files[3]);
        } catch (const std::exception& e) {
            // A parse or session failure joins the same path as a failed fetch.
            error = textOf(e);
        }
    }
    if (error) {
        // Failed for good: this engine answers every later request with the same text.
        m_load = Load::Failed;
        m_loadError = *error;
        // Leaves a failed engine with no model, so decodeMasksAt and runGrid see none.
        m_model.reset();
        qCWarning(lcEngines).noquote() << "ai model load failed:" << m_loadError;
        replyInitError(m_loadError);
    } else {
        m_load = Load::Loaded;
        qCInfo(lcEngines) << "ai model loaded";
        replyReady();
    }
    // The list is emptied before the replay, and because m_load is already final, nothing is
    // appended while the parked requests are served in arrival order.
    const QList<EngineMessage> waiting = std::exchange(m_waiting, {});
    for (const EngineMessage& request : waiting) {
        if (m_load == Load::Failed)
            replyError(request.id, m_loadError);
        else
            serve(request);
    }
}

// Any std::exception from a request becomes an error reply with its text, and the engine goes on
// serving later requests.
void AiEngine::serve(EngineMessage message) {
    const qint64 id = message.id;
    try {
        if (message.type == embed) {
            runEmbed(message);
            // An embed answers with an empty message: success alone is the result.
            replyResult(id, EngineMessage{});
        } else if (message.type == segment) {
            replyResult(id, runSegment(message));
        } else {
            replyResult(id, runGrid(message));
        }
    } catch (const std::exception& e) {
        qCWarning(lcEngines).noquote() << "ai" << message.type << id << "failed:" << e.what();
        replyError(id, textOf(e));
    }
}

void AiEngine::runEmbed(EngineMessage& message) {
    // Ours now, and released as soon as the tensor holds the picture.
    QByteArray data = std::move(message.data);
    const int w = message.width;
    const int h = message.height;
    // Four bytes per pixel are required; a 100 × 50 picture must come with exactly 20000 bytes, or
    // the request fails before the model runs.
    if (w <= 0 || h <= 0 || data.size() % 4 != 0 || data.size() / 4 != qint64(w) * h)
        throw ai::AiError(QStringLiteral("图像数据与尺寸不符"));
    ai::PixelTensor tensor = ai::preprocess(reinterpret_cast<const uint8_t*>(data.constData()), w, h, m_processor);
    data = QByteArray();
    // If encode throws, AiModel has already dropped its old embedding, so the sizes below keep
    // their old values while later decodes find no embedding.
    m_model->encode(tensor);
    m_embedded = {h, w};
    m_resized = tensor.resized;
    m_field = tensor.field;
}

bool AiEngine::decodeMasksAt(Point point, Decoded& out) {
    if (!m_model || !m_model->hasEmbedding())
        return false;
    // Maps the point from embedded-picture pixels to the resized frame the encoder saw: x = 300 on
    // a 1200-wide picture resized to 1024 wide gives 256.
    const float x = float(point.x / m_embedded.width * m_resized.width);
    const float y = float(point.y / m_embedded.height * m_resized.height);
    const AiModel::Masks decoded = m_model->decode(x, y);

    // The logits are one flat vector holding one low.width × low.height plane per mask; mask k
    // starts k planes in.
    const size_t plane = size_t(decoded.low.width) * size_t(decoded.low.height);
    const qsizetype bytes = qsizetype(m_embedded.width) * m_embedded.height;
    out.masks.resize(decoded.count);
    out.pixels.resize(decoded.count);
    out.scores.resize(decoded.count);
    for (int k = 0; k < decoded.count; ++k) {
        QByteArray& mask = out.masks[k];
        mask.resize(bytes);  // keeps the buffer of the previous point where it can
        out.pixels[k] = ai::postprocessMask(decoded.logits.data() + size_t(k) * plane, decoded.low, m_field, m_resized,
                                            m_embedded, reinterpret_cast<uint8_t*>(mask.data()), m_scratch);
        out.scores[k] = decoded.scores[size_t(k)];
    }
    return true;
}

EngineMessage AiEngine::runSegment(const EngineMessage& message) {
    EngineMessage result;
    Decoded decoded;
    if (!decodeMasksAt(message.seed, decoded))
        return result;  // no embedding: `mask` null
    // Keeps the highest score; only a strictly greater score replaces the current one, so with
    // scores 0.7, 0.9, 0.9 the second mask wins.
    qsizetype best = 0;
    for (qsizetype k = 1; k < decoded.scores.size(); ++k) {
        if (decoded.scores[k] > decoded.scores[best])
            best = k;
    }
    // Handed back as it is: the reply carries this very buffer to the client.
    result.mask = std::move(decoded.masks[best]);
    result.width = m_embedded.width;
    result.height = m_embedded.height;
    return result;
}

// Without an embedding the reply has no polygons. One Decoded serves every probe, and the
// candidates point into its buffers, which the next probe rewrites, so segmentGrid must be done
// with one probe's candidates before it asks for the next.
EngineMessage AiEngine::runGrid(const EngineMessage& message) {
    EngineMessage result;
    if (!m_model || !m_model->hasEmbedding())
        return result;
    Decoded decoded;
    // Each decoded mask spans the whole embedded picture, so every candidate's rectangle is the
    // full frame.
    const QRect whole(0, 0, m_embedded.width, m_embedded.height);
    const grid::GridResult found = grid::segmentGrid(
        message.points, message.rect, m_embedded.width, m_embedded.height, [&](Point probe, double, double) {
            QList<grid::CandidateMask> candidates;
            if (!decodeMasksAt(probe, decoded))
                return candidates;
            for (qsizetype k = 0; k < decoded.masks.size(); ++k)
                candidates.append(
                    {reinterpret_cast<const uint8_t*>(decoded.masks[k].constData()), whole, decoded.pixels[k]});
            return candidates;
        });
    grid::logGridResult("ai", found, int(message.points.size()));
    result.polygons = found.polygons;
    result.inferred = found.inferred;
    return result;
}

}  // namespace tarmelo
