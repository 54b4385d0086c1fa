#pragma once

#include "engines/ai_model_source.h"
#include "engines/ai_processing.h"
#include "engines/engine.h"
#include "model/geometry.h"

#include <QList>

#include <memory>
#include <optional>

namespace tarmelo {

class AiModel;

// The AI segmentation engine: loads the model ("init"), embeds a picture ("embed"), and decodes
// masks at a point ("segment") or over a grid of points ("segment_grid") with the current
// embedding. Lives on its own thread; requests are handled one after another.
class AiEngine : public Engine {
    Q_OBJECT
public:
    static inline const QString embed = QStringLiteral("embed");
    static inline const QString segment = QStringLiteral("segment");
    static inline const QString segmentGrid = QStringLiteral("segment_grid");

    explicit AiEngine(AiEngineSetup setup);
    ~AiEngine() override;

protected:
    void handle(EngineMessage message) override;

private:
    enum class Load { NotStarted, Loading, Loaded, Failed };

    // The three masks at one point, each W × H bytes of 0 and 1 over the embedded picture.
    struct Decoded {
        QList<QByteArray> masks;
        QList<qint64> pixels;
        QList<float> scores;
    };

    void startLoad(const QString& apiBaseUrl);
    void finishLoad(std::optional<QString> error, const QList<QByteArray>& files);
    void serve(EngineMessage message);
    void runEmbed(EngineMessage& message);
    EngineMessage runSegment(const EngineMessage& message);
    EngineMessage runGrid(const EngineMessage& message);
    // False without an embedding.
    bool decodeMasksAt(Point point, Decoded& out);

    AiEngineSetup m_setup;
    AiModelSource* m_source = nullptr;
    Load m_load = Load::NotStarted;
    QString m_loadError;
    QList<EngineMessage> m_waiting;  // requests that came while the model loaded
    ai::ProcessorConfig m_processor;
    std::unique_ptr<AiModel> m_model;
    // The current image inputs: the embedded picture's size, its resized size and the field.
    ai::Size2 m_embedded;
    ai::Size2 m_resized;
    ai::Size2 m_field;
    ai::MaskScratch m_scratch;
};

}  // namespace tarmelo
