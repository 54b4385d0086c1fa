/*
 * Wraps ONNX Runtime for the segmentation model. It keeps a process-wide environment, two sessions
 * (vision encoder and prompt/mask decoder) built from in-memory file bytes, and the encoder's two
 * outputs as the current embedding. encode runs the encoder on a preprocessed pixel tensor and
 * replaces the embedding. decode passes one foreground point and views of that embedding to the
 * decoder and copies out the mask logits and scores, so a successful encode must come first.
 * checkNetwork loads a file with optimisation off and compares its ports with the tables here
 * without running it. Runtime exceptions are turned into ai::AiError carrying a text for the user.
 */
#include "engines/ai_model.h"

#include "engines/ai_runtime.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QThread>

#include <onnxruntime_cxx_api.h>

#include <future>
#include <optional>

namespace tarmelo {

namespace {

// One input or output the engine relies on: its name and element type.
struct Port {
    const char* name;
    ONNXTensorElementDataType type;
};

// The tables list only the ports the engine uses; requirePorts demands each of them, and extra
// ports on a network are accepted.
const Port kEncoderIn[] = {{"pixel_values", ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT}};
const Port kEncoderOut[] = {{"image_embeddings", ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT},
                            {"image_positional_embeddings", ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT}};
const Port kDecoderIn[] = {{"input_points", ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT},
                           {"input_labels", ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64},
                           {"image_embeddings", ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT},
                           {"image_positional_embeddings", ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT}};
const Port kDecoderOut[] = {{"pred_masks", ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT},
                            {"iou_scores", ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT}};

// The names the engine runs the sessions with, in the order of the tensors it passes.
const char* const kEncoderInputs[] = {kEncoderIn[0].name};
// The order of kEncoderOutputs fixes the embedding vector: index 0 holds the embeddings and index
// 1 the positional embeddings, which decode passes as the decoder's third and fourth inputs to
// match kDecoderInputs.
const char* const kEncoderOutputs[] = {kEncoderOut[0].name, kEncoderOut[1].name};
const char* const kDecoderInputs[] = {kDecoderIn[0].name, kDecoderIn[1].name, kDecoderIn[2].name, kDecoderIn[3].name};
const char* const kDecoderOutputs[] = {kDecoderOut[0].name, kDecoderOut[1].name};

// One environment for the process: ONNX Runtime keeps a single logging and threading context.
Ort::Env& environment() {
    // Built on first use; both callers load the runtime with requireRuntime before reaching here,
    // so the environment is never created before the runtime library is there.
    static Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "tarmelo");
    return env;
}

// Prefixes the runtime's own message with a text that says which step failed.
ai::AiError failure(const QString& what, const std::exception& e) {
    return ai::AiError(what + QString::fromUtf8(e.what()));
}

Ort::Session createSession(const QByteArray& bytes, const QString& name) {
    try {
        Ort::SessionOptions options;
        // Intra-op threads follow the core count, and the max keeps at least one when
        // idealThreadCount reports zero or less.
        options.SetIntraOpNumThreads(std::max(1, QThread::idealThreadCount()));
        options.SetInterOpNumThreads(1);
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        // Idle pool threads sleep instead of spinning: between clicks the cores belong to the UI.
        options.AddConfigEntry("session.intra_op.allow_spinning", "0");
        // The session is built from the bytes in memory, so no file path reaches the runtime.
        return Ort::Session(environment(), bytes.constData(), size_t(bytes.size()), options);
    } catch (const Ort::Exception& e) {
        // Only runtime exceptions are converted here; the name tells the user which of the two
        // networks failed.
        throw failure(QStringLiteral("AI 模型加载失败（%1）：").arg(name), e);
    }
}

// The session's ports by name, with the element type of each tensor port.
QHash<QString, ONNXTensorElementDataType> portsOf(const Ort::Session& session, bool inputs) {
    // Non-tensor ports are kept with the UNDEFINED type, so requirePorts rejects them as a type
    // mismatch rather than reporting them missing.
    Ort::AllocatorWithDefaultOptions allocator;
    QHash<QString, ONNXTensorElementDataType> ports;
    const size_t count = inputs ? session.GetInputCount() : session.GetOutputCount();
    for (size_t i = 0; i < count; ++i) {
        const Ort::AllocatedStringPtr name =
            inputs ? session.GetInputNameAllocated(i, allocator) : session.GetOutputNameAllocated(i, allocator);
        const Ort::TypeInfo info = inputs ? session.GetInputTypeInfo(i) : session.GetOutputTypeInfo(i);
        ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
        if (info.GetONNXType() == ONNX_TYPE_TENSOR)
            type = info.GetTensorTypeAndShapeInfo().GetElementType();
        // The name is copied into a QString before the runtime's allocated string is freed at the
        // end of the iteration.
        ports.insert(QString::fromUtf8(name.get()), type);
    }
    return ports;
}

template <size_t N>
void requirePorts(const Ort::Session& session, bool inputs, const Port (&wanted)[N]) {
    const QHash<QString, ONNXTensorElementDataType> ports = portsOf(session, inputs);
    const QString kind = inputs ? QStringLiteral("输入") : QStringLiteral("输出");
    for (const Port& port : wanted) {
        const QString name = QString::fromLatin1(port.name);
        const auto it = ports.constFind(name);
        // When a port is missing, the error lists every port name the network does have, joined
        // into one text.
        if (it == ports.cend())
            throw ai::AiError(QStringLiteral("缺少%1 %2（现有：%3）")
                                  .arg(kind, name, QStringList(ports.keys()).join(QStringLiteral("、"))));
        if (it.value() != port.type)
            throw ai::AiError(QStringLiteral("%1 %2 的数据类型不符").arg(kind, name));
    }
}

// loadOnnxRuntime gives back a reason when the runtime cannot be loaded and nothing when it can;
// that reason is thrown after the caller's context text.
void requireRuntime(const QString& context) {
    if (const std::optional<QString> why = loadOnnxRuntime())
        throw ai::AiError(context + *why);
}

// Plain CPU memory, used to wrap buffers the engine owns as tensors without copying them.
Ort::MemoryInfo cpuMemory() { return Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault); }

}  // namespace

// The sessions start empty so that Impl exists before either session is built; embedding holds
// either nothing or both encoder outputs.
struct AiModel::Impl {
    Ort::Session encoder{nullptr};
    Ort::Session decoder{nullptr};
    std::vector<Ort::Value> embedding;  // image_embeddings, image_positional_embeddings
};

// Even an empty session releases itself through the runtime's API table, so the runtime comes first.
AiModel::AiModel(const QByteArray& encoder, const QByteArray& decoder)
    : d((requireRuntime(QStringLiteral("AI 模型加载失败：")), std::make_unique<Impl>())) {
    // Both at once: creating a session parses and optimises the whole graph.
    auto pending = std::async(std::launch::async, [&decoder] {
        // The decoder is built on another thread while this one builds the encoder. The lambda
        // holds `decoder` by reference, which stays valid because the constructor waits on
        // pending.get() before it returns.
        return createSession(decoder, QStringLiteral("prompt_encoder_mask_decoder"));
    });
    std::optional<ai::AiError> encoderError;
    try {
        d->encoder = createSession(encoder, QStringLiteral("vision_encoder"));
    } catch (const ai::AiError& e) {
        // The encoder's error is held rather than thrown, so the decoder's future is still
        // collected before the constructor leaves.
        encoderError = e;
    }
    d->decoder = pending.get();  // rethrows the decoder's failure
    // When both fail, the decoder's error is the one thrown, because get() rethrows before this
    // check runs.
    if (encoderError)
        throw *encoderError;
}

AiModel::~AiModel() = default;

void AiModel::checkNetwork(const QString& path, Network which) {
    // An empty context: the reason text from the runtime loader stands alone.
    requireRuntime(QString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ai::AiError(QStringLiteral("无法读取：") + file.errorString());
    const QByteArray bytes = file.readAll();
    std::optional<Ort::Session> session;
    try {
        Ort::SessionOptions options;
        options.SetIntraOpNumThreads(1);
        // A single thread and no graph optimisation, since the session only has its port lists
        // read and is never run.
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_DISABLE_ALL);
        session.emplace(environment(), bytes.constData(), size_t(bytes.size()), options);
    } catch (const Ort::Exception& e) {
        throw ai::AiError(QStringLiteral("ONNX Runtime 无法加载（文件不完整或不是 ONNX 模型）：")
                          + QString::fromUtf8(e.what()));
    }
    // Encoder and decoder are each checked on both inputs and outputs. Only runtime exceptions are
    // caught below, so the AiError raised by requirePorts leaves unchanged.
    try {
        if (which == Network::Encoder) {
            requirePorts(*session, true, kEncoderIn);
            requirePorts(*session, false, kEncoderOut);
        } else {
            requirePorts(*session, true, kDecoderIn);
            requirePorts(*session, false, kDecoderOut);
        }
    } catch (const Ort::Exception& e) {
        throw ai::AiError(QStringLiteral("无法读取模型的输入输出：") + QString::fromUtf8(e.what()));
    }
}

// The embedding counts only when both encoder outputs are present.
bool AiModel::hasEmbedding() const { return d->embedding.size() == 2; }

void AiModel::encode(ai::PixelTensor& pixels) {
    // Cleared first, so a failed encode leaves no embedding of an earlier picture that a later
    // decode could pair with new sizes.
    d->embedding.clear();
    try {
        // Batch 1, three channels, field height × width; pixels.values must hold 3 × height ×
        // width floats, and the tensor reads them in place.
        const std::array<int64_t, 4> shape{1, 3, pixels.field.height, pixels.field.width};
        const Ort::MemoryInfo memory = cpuMemory();
        Ort::Value input = Ort::Value::CreateTensor<float>(memory, pixels.values.data(), pixels.values.size(),
                                                           shape.data(), shape.size());
        std::vector<Ort::Value> out =
            d->encoder.Run(Ort::RunOptions{nullptr}, kEncoderInputs, &input, 1, kEncoderOutputs, 2);
        for (const Ort::Value& v : out) {
            // Both outputs must be float tensors, because decode reads them through float views.
            if (!v.IsTensor() || v.GetTensorTypeAndShapeInfo().GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
                throw ai::AiError(QStringLiteral("AI 模型的编码输出不是 float32 张量"));
        }
        // Taken as the embedding only after both outputs passed the check.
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
        // The point and label live on the stack and are wrapped without copying; they stay valid
        // because Run finishes inside this block.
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
        // Masks must be batch × points × count × h × w with batch × points equal to 1, one score
        // per mask, and each side from 1 to 4096, which keeps the int conversions below in range.
        // For example, shape 1, 1, 3, 256, 256 with 3 scores passes and yields three masks.
        if (masksInfo.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT
            || scoresInfo.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || shape.size() != 5 || shape[2] < 1
            || shape[3] < 1 || shape[4] < 1 || shape[3] > 4096 || shape[4] > 4096
            || int64_t(scoresInfo.GetElementCount()) != shape[2] || shape[0] * shape[1] != 1)
            throw ai::AiError(QStringLiteral("AI 模型的掩码输出形状不符"));

        Masks m;
        m.count = int(shape[2]);
        m.low = {int(shape[3]), int(shape[4])};
        const float* logits = out[0].GetTensorData<float>();
        // Copied out because the runtime's output tensors are released when `out` goes out of
        // scope.
        m.logits.assign(logits, logits + masksInfo.GetElementCount());
        const float* scores = out[1].GetTensorData<float>();
        m.scores.assign(scores, scores + scoresInfo.GetElementCount());
        return m;
    } catch (const Ort::Exception& e) {
        throw failure(QStringLiteral("AI 掩码解码失败："), e);
    }
}

}  // namespace tarmelo
