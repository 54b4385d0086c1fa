#include "render/picture_pyramid.h"

#include "core/background.h"

namespace tarmelo {

namespace {

// Past this many source pixels a step runs on a pool thread: Qt's smooth scaling reads some
// 200 million pixels a second on a quiet core, and a wheel zoom makes one step per notch, so
// larger steps would hold up the pointer.
constexpr qint64 kInlinePixels = qint64(1) << 20;
// The quick stand-in for a picture whose reductions are still being made: sampled, not smoothed.
constexpr int kPreviewSide = 1024;
// Scaled copies up to this size are kept; larger ones (a big picture at a close zoom) would take
// more memory than they save, and the halved copy is sampled instead.
constexpr qint64 kLargestKept = qint64(4096) * 4096;

qint64 pixels(QSize size) { return qint64(size.width()) * size.height(); }
bool covers(QSize candidate, QSize size) {
    return candidate.width() >= size.width() && candidate.height() >= size.height();
}

// Qt's smooth scaling counts source sides in 16.16 fixed point and overflows from 32768 pixels on;
// such a side is sampled instead.
QImage scaledTo(const QImage& image, QSize size) {
    const bool smoothSafe = image.width() < 32768 && image.height() < 32768;
    return image.scaled(size, Qt::IgnoreAspectRatio, smoothSafe ? Qt::SmoothTransformation : Qt::FastTransformation);
}

// The smallest of `picture` and its halved copies that still covers `size`.
QImage coveringLevel(const QImage& picture, const QList<QImage>& halves, QSize size) {
    QImage level = picture;
    for (const QImage& half : halves) {
        if (!covers(half.size(), size))
            break;
        level = half;
    }
    return level;
}

bool allOpaque(const QImage& image) {
    if (!image.hasAlphaChannel())
        return true;
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

// `level` scaled to `size`. An opaque result is made a plain RGB image, which the painter copies
// row by row instead of blending; the pixels are the same.
QImage exactCopy(const QImage& level, QSize size, double dpr) {
    QImage image = scaledTo(level, size);
    if (image.hasAlphaChannel() && allOpaque(image))
        image.convertTo(QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    return image;
}

}  // namespace

QList<QImage> halvingsCovering(const QImage& picture, QSize size, QList<QImage> known) {
    for (;;) {
        const QImage& last = known.isEmpty() ? picture : known.last();
        const QSize half = last.size() / 2;
        if (!covers(half, size) || half.isEmpty())
            return known;
        known.append(scaledTo(last, half));
    }
}

ReducedPicture reducePicture(const QImage& picture, QSize size, double dpr) {
    const QImage level = coveringLevel(picture, halvingsCovering(picture, size), size);
    if (pixels(size) > kLargestKept)
        return {level, false};
    return {exactCopy(level, size, dpr), true};
}

PicturePyramid::PicturePyramid(std::function<void()> ready)
    : m_ready(std::move(ready)), m_context(std::make_unique<QObject>()) {}

PicturePyramid::~PicturePyramid() = default;

void PicturePyramid::reset(const QImage& picture) {
    m_context = std::make_unique<QObject>();  // results of work for the old picture are dropped
    m_key = picture.cacheKey();
    m_preview = QImage();
    if (pixels(picture.size()) > kInlinePixels) {
        // Even sampling the whole picture for a frame is slow; a small sampled copy comes first.
        runInBackground(
            m_context.get(),
            [picture] {
                return picture.scaled(picture.size().scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio),
                                      Qt::IgnoreAspectRatio, Qt::FastTransformation);
            },
            [this](const QImage& preview) {
                m_preview = preview;
                if (m_ready)
                    m_ready();
            });
    }
    m_halves.clear();
    m_halvingsPending = false;
    m_reduced = {};
    m_reducedSize = QSize();
    m_reducedRatio = 0;
    m_scalingPending = false;
}

ReducedPicture PicturePyramid::reduced(const QImage& picture, QSize size, double dpr) {
    if (picture.cacheKey() != m_key)
        reset(picture);
    if (m_halvingsPending)
        return {};
    const QImage& deepest = m_halves.isEmpty() ? picture : m_halves.last();
    if (covers(deepest.size() / 2, size) && !(deepest.size() / 2).isEmpty()) {
        if (pixels(deepest.size()) <= kInlinePixels) {
            m_halves = halvingsCovering(picture, size, m_halves);
        } else {
            m_halvingsPending = true;
            runInBackground(
                m_context.get(), [picture, size, known = m_halves] { return halvingsCovering(picture, size, known); },
                [this](const QList<QImage>& halves) {
                    m_halves = halves;
                    m_halvingsPending = false;
                    if (m_ready)
                        m_ready();
                });
            return {};
        }
    }
    const QImage level = coveringLevel(picture, m_halves, size);
    if (pixels(size) > kLargestKept)
        return {level, false};
    if (m_scalingPending)
        return {};
    if (m_reducedSize == size && m_reducedRatio == dpr)
        return m_reduced;
    if (pixels(level.size()) <= kInlinePixels) {
        m_reduced = {exactCopy(level, size, dpr), true};
        m_reducedSize = size;
        m_reducedRatio = dpr;
        return m_reduced;
    }
    m_scalingPending = true;
    runInBackground(
        m_context.get(), [level, size, dpr] { return exactCopy(level, size, dpr); },
        [this, size, dpr](const QImage& image) {
            m_reduced = {image, true};
            m_reducedSize = size;
            m_reducedRatio = dpr;
            m_scalingPending = false;
            if (m_ready)
                m_ready();
        });
    return {};
}

QImage PicturePyramid::standIn(const QImage& picture, QSize size) const {
    if (picture.cacheKey() != m_key)
        return {};
    const QImage level = coveringLevel(picture, m_halves, size);
    if (level.cacheKey() != picture.cacheKey() || pixels(picture.size()) <= kInlinePixels)
        return level;
    // Sampling the closest halved copy ready beats the preview; the whole picture is too slow.
    return m_halves.isEmpty() ? m_preview : m_halves.last();
}

}  // namespace tarmelo
