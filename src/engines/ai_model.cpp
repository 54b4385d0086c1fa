#include "engines/ai_model.h"

#include <QThread>

#include <onnxruntime_cxx_api.h>

#include <future>
#include <optional>

namespace tarmelo {

namespace {

const char* const kEncoderInputs[] = {"pixel_values"};
const char* const kEncoderOutputs[] = {"image_embeddings", "image_positional_embeddings"};
const char* const kDecoderInputs[] = {"input_points", "input_labels", "image_embeddings",
                                      "image_positional_embeddings"};
const char* const kDecoderOutputs[] = {"pred_masks", "iou_scores"};

// One environment for the process: ONNX Runtime keeps a single logging and threading context.
Ort::Env& environment() {
    static Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "tarmelo");
    return env;
}

ai::AiError failure(const QString& what, const std::exception& e) {
    return ai::AiError(what + QString::fromUtf8(e.what()));
}

Ort::Session createSession(const QByteArray& bytes, const QString& name) {
    try {
        Ort::SessionOptions options;
        options.SetIntraOpNumThreads(std::max(1, QThread::idealThreadCount()));
        options.SetInterOpNumThreads(1);
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        // Idle pool threads sleep instead of spinning: between clicks the cores belong to the UI.
        options.AddConfigEntry("session.intra_op.allow_spinning", "0");
        return Ort::Session(environment(), bytes.constData(), size_t(bytes.size()), options);
    } catch (const Ort::Exception& e) {
        throw failure(QStringLiteral("AI 模型加载失败（%1）：").arg(name), e);
    }
}

Ort::MemoryInfo cpuMemory() { return Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault); }

}  // namespace

struct AiModel::Impl {
    Ort::Session encoder{nullptr};
    Ort::Session decoder{nullptr};
    std::vector<Ort::Value> embedding;  // image_embeddings, image_positional_embeddings
};

AiModel::AiModel(const QByteArray& encoder, const QByteArray& decoder) : d(std::make_unique<Impl>()) {
    // Both at once: creating a session parses and optimises the whole graph.
    auto pending = std::async(std::launch::async, [&decoder] {
        return createSession(decoder, QStringLiteral("prompt_encoder_mask_decoder"));
    });
    std::optional<ai::AiError> encoderError;
    try {
        d->encoder = createSession(encoder, QStringLiteral("vision_encoder"));
    } catch (const ai::AiError& e) {
        encoderError = e;
    }
    d->decoder = pending.get();  // rethrows the decoder's failure
    if (encoderError)
        throw *encoderError;
}

AiModel::~AiModel() = default;

bool AiModel::hasEmbedding() const { return d->embedding.size() == 2; }

void AiModel::encode(ai::PixelTensor& pixels) {
    d->embedding.clear();
    try {
        const std::array<int64_t, 4> shape{1, 3, pixels.field.height, pixels.field.width};
        const Ort::MemoryInfo memory = cpuMemory();
        Ort::Value input = Ort::Value::CreateTensor<float>(memory, pixels.values.data(), pixels.values.size(),
                                                           shape.data(), shape.size());
        std::vector<Ort::Value> out =
            d->encoder.Run(Ort::RunOptions{nullptr}, kEncoderInputs, &input, 1, kEncoderOutputs, 2);
        for (const Ort::Value& v : out) {
            if (!v.IsTensor() || v.GetTensorTypeAndShapeInfo().GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
                throw ai::AiError(QStringLiteral("AI 模型的编码输出不是 float32 张量"));
        }
        d->embedding = std::move(out);
    } catch (const Ort::Exception& e) {
        throw failure(QStringLiteral("AI 图像编码失败："), e);
    }
}

AiModel::Masks AiModel::decode(float x, float y) const {
    if (!hasEmbedding())
        throw ai::AiError(QStringLiteral("AI 模型尚无图像编码"));
    try {
        const Ort::MemoryInfo memory = cpuMemory();
        std::array<float, 2> point{x, y};
        const std::array<int64_t, 4> pointShape{1, 1, 1, 2};
        std::array<int64_t, 1> label{1};  // a foreground point
        const std::array<int64_t, 3> labelShape{1, 1, 1};

        // The embedding stays where the encoder put it: the decoder reads it through views.
        const auto view = [&memory](const Ort::Value& v) {
            const auto info = v.GetTensorTypeAndShapeInfo();
            const std::vector<int64_t> shape = info.GetShape();
            return Ort::Value::CreateTensor<float>(memory, const_cast<float*>(v.GetTensorData<float>()),
                                                   info.GetElementCount(), shape.data(), shape.size());
        };
        std::array<Ort::Value, 4> inputs{
            Ort::Value::CreateTensor<float>(memory, point.data(), point.size(), pointShape.data(), pointShape.size()),
            Ort::Value::CreateTensor<int64_t>(memory, label.data(), label.size(), labelShape.data(), labelShape.size()),
            view(d->embedding[0]), view(d->embedding[1])};
        std::vector<Ort::Value> out =
            d->decoder.Run(Ort::RunOptions{nullptr}, kDecoderInputs, inputs.data(), inputs.size(), kDecoderOutputs, 2);

        const auto masksInfo = out[0].GetTensorTypeAndShapeInfo();
        const auto scoresInfo = out[1].GetTensorTypeAndShapeInfo();
        const std::vector<int64_t> shape = masksInfo.GetShape();
        if (masksInfo.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT
            || scoresInfo.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || shape.size() != 5 || shape[2] < 1
            || shape[3] < 1 || shape[4] < 1 || shape[3] > 4096 || shape[4] > 4096
            || int64_t(scoresInfo.GetElementCount()) != shape[2] || shape[0] * shape[1] != 1)
            throw ai::AiError(QStringLiteral("AI 模型的掩码输出形状不符"));

        Masks m;
        m.count = int(shape[2]);
        m.low = {int(shape[3]), int(shape[4])};
        const float* logits = out[0].GetTensorData<float>();
        m.logits.assign(logits, logits + masksInfo.GetElementCount());
        const float* scores = out[1].GetTensorData<float>();
        m.scores.assign(scores, scores + scoresInfo.GetElementCount());
        return m;
    } catch (const Ort::Exception& e) {
        throw failure(QStringLiteral("AI 掩码解码失败："), e);
    }
}

}  // namespace tarmelo
