#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tarmelo::ai {

// The segmentation model's pre- and post-processing on raw buffers. Every arithmetic step is
// float32 in a fixed order, so the results match the reference computed by the test script.

// A failure with a text for the user's diagnostic log and the engine's reply.
class AiError : public std::runtime_error {
public:
    explicit AiError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

struct Size2 {
    int height = 0;
    int width = 0;
    friend bool operator==(const Size2&, const Size2&) = default;
};

// The image processor's settings (preprocessor_config.json). Keys the file leaves out take the
// defaults below; switches without a default are off.
struct ProcessorConfig {
    bool resize = false;
    std::optional<double> shortestEdge;
    std::optional<double> longestEdge;
    bool rescale = true;
    double rescaleFactor = 1.0 / 255.0;
    bool normalize = false;
    std::array<float, 3> mean{0, 0, 0};
    std::array<float, 3> stdDev{1, 1, 1};
    bool pad = false;
    Size2 padSize;
};

// Parses the processor settings; throws AiError when the text is not a JSON object or a value
// has the wrong type or an unusable size.
ProcessorConfig parseProcessorConfig(const QByteArray& json);

// The model configuration (config.json) only has to be a JSON object; throws AiError otherwise.
void checkModelConfig(const QByteArray& json);

// The resized size h′ × w′ of a width × height picture: scaled so the shorter side is
// `shortest_edge`, then by longest_edge ÷ the longer side, each side rounded to two decimals and
// then down.
Size2 resizedSize(int width, int height, const ProcessorConfig& config);

// The encoder's input field: `pad_size` when padding, otherwise the resized picture itself.
Size2 inputField(Size2 resized, const ProcessorConfig& config);

// The pixel tensor [1, 3, field height, field width], channel-first.
struct PixelTensor {
    std::vector<float> values;
    Size2 field;
    Size2 resized;
};

// RGBA (width × height × 4 bytes; alpha dropped, not blended) to the encoder's input: bilinear
// resize with half-pixel centres, rescale, normalise, placed at the top left of a zero field.
// Throws AiError when the resized picture does not fit the field.
PixelTensor preprocess(const uint8_t* rgba, int width, int height, const ProcessorConfig& config);

// Reusable buffers of the mask post-processing, so a grid of decodes allocates once.
struct MaskScratch {
    std::vector<float> rows;
    std::vector<float> cropped;
    std::vector<float> rows2;
};

// One low-resolution mask of logits (lowH × lowW) to a binary mask of `out` (height × width,
// 1 inside): bilinear to the input field, crop the resized picture's part, bilinear to
// height × width, binarise above 0. Returns the number of 1s.
qint64 postprocessMask(const float* logits, Size2 low, Size2 field, Size2 resized, Size2 out, uint8_t* mask,
                       MaskScratch& scratch);

}  // namespace tarmelo::ai
