#include "engines/ai_processing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace tarmelo::ai {

namespace {

// Far above the published model's 1024 and still a bounded tensor (3 × 2048² floats).
constexpr int kMaxField = 2048;

QJsonObject parseObject(const QByteArray& json, const QString& file) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw AiError(QStringLiteral("%1 不是有效的 JSON：%2").arg(file, error.errorString()));
    if (!doc.isObject())
        throw AiError(QStringLiteral("%1 不是 JSON 对象").arg(file));
    return doc.object();
}

const QString kProcessorFile = QStringLiteral("preprocessor_config.json");

AiError badValue(const char* key) {
    return AiError(QStringLiteral("%1 中的 %2 无效").arg(kProcessorFile, QLatin1String(key)));
}

bool flag(const QJsonObject& o, const char* key, bool fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isBool())
        throw badValue(key);
    return v.toBool();
}

// `owner` names the object holding the key, for the message ("size", "pad_size").
std::optional<double> positive(const QJsonObject& o, const char* key, double max, const char* owner = nullptr) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const double d = v.toDouble(-1);
    if (!v.isDouble() || !(d > 0) || !(d <= max))
        throw badValue(owner ? owner : key);
    return d;
}

// A number for every channel, or one number for all three.
std::array<float, 3> perChannel(const QJsonObject& o, const char* key, std::array<float, 3> fallback, bool nonZero) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    std::array<float, 3> out{};
    const auto take = [&](const QJsonValue& item) {
        const double d = item.toDouble();
        if (!item.isDouble() || !std::isfinite(d) || std::abs(d) > 1e6 || (nonZero && std::abs(d) < 1e-6))
            throw badValue(key);
        return float(d);
    };
    if (v.isArray() && v.toArray().size() == 3) {
        for (int c = 0; c < 3; ++c)
            out[size_t(c)] = take(v.toArray().at(c));
    } else if (v.isDouble()) {
        out.fill(take(v));
    } else {
        throw badValue(key);
    }
    return out;
}

// Source index pairs and weights along one axis: half-pixel centres, edges repeated. Only the
// first `count` outputs of an `outSize` resampling are planned (the crop needs no more).
struct AxisPlan {
    std::vector<int> i0;
    std::vector<int> i1;
    std::vector<float> w0;
    std::vector<float> w1;
};

AxisPlan axisPlan(int inSize, int outSize, int count) {
    AxisPlan p;
    p.i0.resize(size_t(count));
    p.i1.resize(size_t(count));
    p.w0.resize(size_t(count));
    p.w1.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const double src = std::clamp((i + 0.5) * inSize / outSize - 0.5, 0.0, double(inSize - 1));
        const int lo = int(std::floor(src));
        const double frac = src - lo;
        p.i0[size_t(i)] = lo;
        p.i1[size_t(i)] = std::min(lo + 1, inSize - 1);
        p.w0[size_t(i)] = float(1.0 - frac);
        p.w1[size_t(i)] = float(frac);
    }
    return p;
}

// One row resampled along x: out[x] = row[i0] · w0 + row[i1] · w1.
void resampleRow(const float* row, const AxisPlan& x, float* out) {
    const size_t n = x.i0.size();
    for (size_t i = 0; i < n; ++i)
        out[i] = row[x.i0[i]] * x.w0[i] + row[x.i1[i]] * x.w1[i];
}

// Bilinear `src` (in.height × in.width) to the first keep.height × keep.width of an `out`-sized
// resampling: along x for the source rows that are used, then down the columns. `emit(r, a, b,
// wa, wb, n)` makes output row r of the two resampled rows a and b, n values long.
template <typename Emit>
void resample(const float* src, Size2 in, Size2 out, Size2 keep, std::vector<float>& rows, Emit&& emit) {
    const AxisPlan x = axisPlan(in.width, out.width, keep.width);
    const AxisPlan y = axisPlan(in.height, out.height, keep.height);
    const size_t kw = size_t(keep.width);
    // Source rows only grow down the plan: a crop of the upper part reads only the upper rows.
    const int used = keep.height > 0 ? y.i1.back() + 1 : 0;
    rows.resize(size_t(used) * kw);
    for (int r = 0; r < used; ++r)
        resampleRow(src + size_t(r) * size_t(in.width), x, rows.data() + size_t(r) * kw);
    for (int r = 0; r < keep.height; ++r)
        emit(r, rows.data() + size_t(y.i0[size_t(r)]) * kw, rows.data() + size_t(y.i1[size_t(r)]) * kw, y.w0[size_t(r)],
             y.w1[size_t(r)], kw);
}

}  // namespace

ProcessorConfig parseProcessorConfig(const QByteArray& json) {
    const QJsonObject o = parseObject(json, kProcessorFile);
    ProcessorConfig c;
    flag(o, "do_convert_rgb", true);  // checked for its type; the alpha channel is always dropped
    c.resize = flag(o, "do_resize", false);
    const QJsonValue size = o.value(QLatin1String("size"));
    if (size.isObject()) {
        c.shortestEdge = positive(size.toObject(), "shortest_edge", kMaxField, "size");
        c.longestEdge = positive(size.toObject(), "longest_edge", kMaxField, "size");
    } else if (!size.isUndefined() && !size.isNull()) {
        throw badValue("size");
    }
    c.rescale = flag(o, "do_rescale", true);
    if (const auto factor = positive(o, "rescale_factor", 1e6))
        c.rescaleFactor = *factor;
    c.normalize = flag(o, "do_normalize", false);
    c.mean = perChannel(o, "image_mean", c.mean, false);
    c.stdDev = perChannel(o, "image_std", c.stdDev, true);
    c.pad = flag(o, "do_pad", false);
    if (c.pad) {
        const QJsonValue pad = o.value(QLatin1String("pad_size"));
        if (!pad.isObject())
            throw badValue("pad_size");
        const auto h = positive(pad.toObject(), "height", kMaxField, "pad_size");
        const auto w = positive(pad.toObject(), "width", kMaxField, "pad_size");
        if (!h || !w || *h != std::floor(*h) || *w != std::floor(*w))
            throw badValue("pad_size");
        c.padSize = {int(*h), int(*w)};
    }
    return c;
}

void checkModelConfig(const QByteArray& json) { parseObject(json, QStringLiteral("config.json")); }

Size2 resizedSize(int width, int height, const ProcessorConfig& config) {
    if (!config.resize)
        return {height, width};
    double w = width;
    double h = height;
    if (config.shortestEdge) {
        const double s = *config.shortestEdge / std::min(w, h);
        w *= s;
        h *= s;
    }
    if (config.longestEdge) {
        const double s = std::min(*config.longestEdge / w, *config.longestEdge / h);
        w *= s;
        h *= s;
    }
    // Two decimals first: 1000 × 1.024 is 1023.9999999999999 in floating point, and means 1024.
    // Capped far beyond any field, so a sliver scaled by its short side stays a number.
    const auto side = [](double v) {
        return int(std::clamp(std::floor(std::round(v * 100) / 100), 1.0, double(1 << 30)));
    };
    return {side(h), side(w)};
}

Size2 inputField(Size2 resized, const ProcessorConfig& config) { return config.pad ? config.padSize : resized; }

PixelTensor preprocess(const uint8_t* rgba, int width, int height, const ProcessorConfig& config) {
    PixelTensor t;
    t.resized = resizedSize(width, height, config);
    t.field = inputField(t.resized, config);
    if (t.resized.width > t.field.width || t.resized.height > t.field.height || t.field.width > kMaxField
        || t.field.height > kMaxField)
        throw AiError(QStringLiteral("图片缩放后为 %1 × %2，超出模型输入 %3 × %4")
                          .arg(t.resized.width)
                          .arg(t.resized.height)
                          .arg(t.field.width)
                          .arg(t.field.height));
    const size_t plane = size_t(t.field.width) * size_t(t.field.height);
    t.values.assign(3 * plane, 0.0f);

    const AxisPlan x = axisPlan(width, t.resized.width, t.resized.width);
    const AxisPlan y = axisPlan(height, t.resized.height, t.resized.height);
    const size_t rw = size_t(t.resized.width);

    // Source rows resampled along x (interleaved RGB floats), two at a time: the rows a picture
    // row blends come in order.
    std::vector<float> cache[2] = {std::vector<float>(rw * 3), std::vector<float>(rw * 3)};
    int cached[2] = {-1, -1};
    const auto row = [&](int r) -> const float* {
        for (int k = 0; k < 2; ++k) {
            if (cached[k] == r)
                return cache[k].data();
        }
        const int slot = cached[0] < cached[1] ? 0 : 1;  // the older row goes
        const uint8_t* src = rgba + size_t(r) * size_t(width) * 4;
        float* out = cache[slot].data();
        for (size_t i = 0; i < rw; ++i) {
            const uint8_t* a = src + size_t(x.i0[i]) * 4;
            const uint8_t* b = src + size_t(x.i1[i]) * 4;
            for (int c = 0; c < 3; ++c)
                out[i * 3 + size_t(c)] = float(a[c]) * x.w0[i] + float(b[c]) * x.w1[i];
        }
        cached[slot] = r;
        return out;
    };

    // Switched-off steps take neutral values: x · 1 and (x − 0) ÷ 1 are exactly x, and the loop
    // stays free of branches.
    const float factor = config.rescale ? float(config.rescaleFactor) : 1.0f;
    for (int r = 0; r < t.resized.height; ++r) {
        const float* a = row(y.i0[size_t(r)]);
        const float* b = row(y.i1[size_t(r)]);
        const float wa = y.w0[size_t(r)];
        const float wb = y.w1[size_t(r)];
        for (int c = 0; c < 3; ++c) {
            float* out = t.values.data() + size_t(c) * plane + size_t(r) * size_t(t.field.width);
            const float mean = config.normalize ? config.mean[size_t(c)] : 0.0f;
            const float sd = config.normalize ? config.stdDev[size_t(c)] : 1.0f;
            for (size_t i = 0; i < rw; ++i)
                out[i] = (((a[i * 3 + size_t(c)] * wa + b[i * 3 + size_t(c)] * wb) * factor) - mean) / sd;
        }
    }
    return t;
}

qint64 postprocessMask(const float* logits, Size2 low, Size2 field, Size2 resized, Size2 out, uint8_t* mask,
                       MaskScratch& scratch) {
    // The last pass binarises as it blends: the same value as stored and compared after.
    qint64 ones = 0;
    const auto binarise = [mask, &ones](int r, const float* a, const float* b, float wa, float wb, size_t n) {
        uint8_t* m = mask + size_t(r) * n;
        for (size_t i = 0; i < n; ++i)
            m[i] = a[i] * wa + b[i] * wb > 0.0f ? 1 : 0;
        unsigned rowOnes = 0;  // a row holds far fewer than 2³² pixels
        for (size_t i = 0; i < n; ++i)
            rowOnes += m[i];
        ones += rowOnes;
    };
    // Upsampling to the whole field and cropping equals upsampling only the part kept. Same
    // sizes for the second pass would be the identity (every weight 1 and 0), so it is skipped.
    if (resized == out) {
        resample(logits, low, field, resized, scratch.rows, binarise);
    } else {
        scratch.cropped.resize(size_t(resized.width) * size_t(resized.height));
        float* cropped = scratch.cropped.data();
        resample(logits, low, field, resized, scratch.rows,
                 [cropped](int r, const float* a, const float* b, float wa, float wb, size_t n) {
                     float* o = cropped + size_t(r) * n;
                     for (size_t i = 0; i < n; ++i)
                         o[i] = a[i] * wa + b[i] * wb;
                 });
        resample(cropped, resized, out, out, scratch.rows2, binarise);
    }
    return ones;
}

}  // namespace tarmelo::ai
