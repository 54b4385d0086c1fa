#pragma once

#include "engines/ai_processing.h"

#include <QByteArray>

#include <array>
#include <memory>
#include <vector>

namespace tarmelo {

// The two inference sessions of the segmentation model on ONNX Runtime's CPU provider, and the
// current image embedding. Used on the engine's thread only; every failure is an ai::AiError.
class AiModel {
public:
    // Creates both sessions at once from the files' bytes, with as many intra-op threads as the
    // machine has cores.
    AiModel(const QByteArray& encoder, const QByteArray& decoder);
    ~AiModel();
    AiModel(const AiModel&) = delete;
    AiModel& operator=(const AiModel&) = delete;

    // Runs the vision encoder; its two outputs become the current embedding. The tensor's buffer
    // is read in place.
    void encode(ai::PixelTensor& pixels);
    bool hasEmbedding() const;

    // The decoder's low-resolution mask logits for one foreground point in the encoder's input
    // frame: `count` masks of low.height × low.width, and one score per mask.
    struct Masks {
        std::vector<float> logits;
        ai::Size2 low;
        std::vector<float> scores;
        int count = 0;
    };
    Masks decode(float x, float y) const;

    enum class Network { Encoder, Decoder };
    // Loads the network in the file at `path` and checks that it takes and gives what the engine
    // feeds and reads (names and element types); throws ai::AiError with the reason in words for
    // the user. For checking a model before it is taken, so it only loads, never runs.
    static void checkNetwork(const QString& path, Network which);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace tarmelo
