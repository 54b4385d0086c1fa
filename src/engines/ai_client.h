#pragma once

#include "engines/ai_model_source.h"
#include "engines/engine_client.h"
#include "engines/engine_message.h"
#include "model/geometry.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>

namespace tarmelo {

class VisionClient;

// The client side of the AI segmentation engine, on the UI thread. The engine starts with the
// first operation. One operation talks to the engine at a time: the engine holds one embedding,
// and a click on one picture must not be decoded with another's. Callbacks run on the UI thread,
// exactly once (none when the client is destroyed first).
class AiClient : public QObject {
    Q_OBJECT
public:
    // The service base address, asked again for every engine started, so a changed setting
    // counts from the next engine on.
    using BaseUrl = std::function<QString()>;

    AiClient(VisionClient& vision, BaseUrl apiBaseUrl, AiEngineSetup setup, QObject* parent = nullptr);
    // Tests shorten the limits and wrap the engine.
    AiClient(VisionClient& vision, BaseUrl apiBaseUrl, EngineFactory factory, EngineLimits limits,
             QObject* parent = nullptr);
    ~AiClient() override;

    static EngineFactory engineFactory(AiEngineSetup setup);

    // The slot under `point` (image pixels) on `picture`, in image pixels; an empty polygon when
    // there is none. The picture is embedded once per (document, AI input scale) and engine.
    void segmentAtPoint(const QImage& picture, const QString& documentId, Point point,
                        std::function<void(EngineReply<Polygon>)> done);
    // Every slot inside `box` (image pixels), in image pixels and reading order. A box under six
    // pixels on a side after reduction yields none without starting anything.
    void segmentInBox(const QImage& picture, const QString& documentId, const QRectF& box,
                      std::function<void(EngineReply<BoxSlots>)> done);

    EngineClient& channel() { return *m_channel; }

    // One model file of the download under way.
    struct DownloadFile {
        QString file;  // its path inside the model folder
        qint64 received = 0;
        qint64 total = 0;  // 0 while the server has not announced it
    };
    // The files of the model download that the starting engine reports, in the order they
    // began; empty when no download is under way.
    const QList<DownloadFile>& download() const { return m_download; }
    // Stops the engine that is loading the model: the download ends, the operations waiting
    // for it fail with `cancelledText`, and nothing of the unfinished files stays behind.
    void cancelDownload();
    // The next operation starts a fresh engine, which decides again where the model comes from
    // (after the model files or the service address changed). Waiting operations fail with
    // `restartedText`.
    void restartEngine();

    static inline const QString cancelledText = QStringLiteral("已取消 AI 模型下载");
    static inline const QString restartedText = QStringLiteral("AI 模型已更换，请重试");

Q_SIGNALS:
    void downloadChanged();

private:
    using Release = std::function<void()>;
    using Operation = std::function<void(Release)>;
    // The picture embedded at the engine that answers next, then `done` (with a failure's text).
    using Prepared = std::function<void(std::optional<QString> error)>;

    void enqueue(Operation operation);
    void runNext();
    void prepare(const QImage& picture, const QString& documentId, double scale, Prepared done);
    void onProgress(const EngineMessage& message);
    void endDownload();

    struct EmbeddingRecord {
        QString documentId;
        double scale = 1;
        int worker = 0;  // the engine that holds it
        friend bool operator==(const EmbeddingRecord&, const EmbeddingRecord&) = default;
    };

    VisionClient& m_vision;
    BaseUrl m_apiBaseUrl;
    EngineClient* m_channel;
    EmbeddingRecord m_record;
    QList<Operation> m_queue;
    QList<DownloadFile> m_download;
    bool m_running = false;
};

}  // namespace tarmelo
