// libFuzzer target: whatever bytes the model service sends as the processor settings or the model
// configuration, parsing ends in settings that describe a bounded, finite input or in an AiError
// with a text; never in a crash or an unbounded allocation.
#include "engines/ai_processing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace tarmelo::ai;

namespace {
void check(bool ok) {
    if (!ok)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const ProcessorConfig c = parseProcessorConfig(bytes);
        check(std::isfinite(c.rescaleFactor) && c.rescaleFactor > 0);
        for (int i = 0; i < 3; ++i)
            check(std::isfinite(c.mean[i]) && std::isfinite(c.stdDev[i]) && c.stdDev[i] != 0);
        if (c.pad)
            check(c.padSize.width >= 1 && c.padSize.height >= 1 && c.padSize.width <= 2048 && c.padSize.height <= 2048);
        for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{1, 40000}, std::pair{3, 2}}) {
            const Size2 r = resizedSize(w, h, c);
            check(r.width >= 1 && r.height >= 1);
        }
        // A small picture through the whole pre-processing, where the field stays small.
        const Size2 field = inputField(resizedSize(3, 2, c), c);
        if (qint64(field.width) * field.height <= 4096) {
            const std::vector<uint8_t> rgba(3 * 2 * 4, 200);
            try {
                const PixelTensor t = preprocess(rgba.data(), 3, 2, c);
                check(t.values.size() == size_t(3) * size_t(t.field.width) * size_t(t.field.height));
                for (float v : t.values)
                    check(std::isfinite(v));
            } catch (const AiError& e) {
                check(!e.text().isEmpty());
            }
        }
    } catch (const AiError& e) {
        check(!e.text().isEmpty());
    }
    try {
        checkModelConfig(bytes);
    } catch (const AiError& e) {
        check(!e.text().isEmpty());
    }
    return 0;
}
