#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>

#include <functional>
#include <memory>

namespace tarmelo {

// How a picture drawn smaller than itself on the device is prepared: from the smallest halved copy
// that still covers the device size (halving keeps detail that sampling the whole picture would
// alias), smoothly scaled to exactly that size while the result is small enough to keep, else
// that halved copy as it is, for the painter to sample.
struct ReducedPicture {
    QImage image;
    bool exact = false;  // `image` has exactly the device size and is copied pixel for pixel
};

// `known` (halved copies of `picture`, each half the one before) extended down to the last one that
// still covers `size`.
QList<QImage> halvingsCovering(const QImage& picture, QSize size, QList<QImage> known = {});
// The plain preparation, all of it done here; an exact image carries `dpr`.
ReducedPicture reducePicture(const QImage& picture, QSize size, double dpr);

// The same preparation, kept between repaints: halved copies once per picture, the scaled copy once
// per device size. Work on a large picture runs on a pool thread; until it is done the caller gets
// none and draws a stand-in, and `ready` runs (on the owner's thread) when it can draw the real one.
// Used on one thread.
class PicturePyramid {
public:
    explicit PicturePyramid(std::function<void()> ready = {});
    ~PicturePyramid();
    PicturePyramid(const PicturePyramid&) = delete;
    PicturePyramid& operator=(const PicturePyramid&) = delete;

    // What reducePicture gives, once it is ready; a null image meanwhile.
    ReducedPicture reduced(const QImage& picture, QSize size, double dpr);
    // The closest copy available now of what reduced() will give, to be sampled in its place; null
    // when none is ready yet.
    QImage standIn(const QImage& picture, QSize size) const;
    // Whether work for the last picture or size is still under way.
    bool busy() const { return m_halvingsPending || m_scalingPending; }

private:
    void reset(const QImage& picture);

    std::function<void()> m_ready;
    std::unique_ptr<QObject> m_context;  // owns the watchers of work under way; replaced to drop it
    qint64 m_key = 0;
    QImage m_preview;
    QList<QImage> m_halves;
    bool m_opaque = false;
    bool m_halvingsPending = false;
    ReducedPicture m_reduced;
    QSize m_reducedSize;
    double m_reducedRatio = 0;
    bool m_scalingPending = false;
};

}  // namespace tarmelo
