#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarmelo {

// The editor's slots, kept as one composition over the pixels under them (see
// drawSlotsThroughCache). One per editor view, used on the UI thread only.
class SlotComposition {
public:
    SlotComposition();
    ~SlotComposition();
    SlotComposition(const SlotComposition&) = delete;
    SlotComposition& operator=(const SlotComposition&) = delete;

    // The slots of a drawing composed over what lay under them, as device pixels: a drawing whose
    // slots, look and place are the same, over the same pixels, puts down `image` as it is.
    // `placed` is where it lies, less the translation's whole pixels; `view` is the view's key,
    // `scale` and `origin` (the device pixel of the map's origin) place it in another view.
    // `under` and `image` wrap around at their edges: their pixel `wrap` holds the composition's
    // top-left pixel, so that a pan keeps the pixels still in view where they are and writes
    // those coming into view in place of those that left.
    struct Composition {
        QByteArray slots;  // the slots drawn and their look
        QByteArray view;
        QRect placed;
        double scale = 0;
        QPointF origin;
        QImage under;
        QImage image;
        QByteArray underKey;  // what drew `under`, when that is known without its pixels
        QPoint wrap;
    };
    Composition& composition() { return m_composition; }

    // A composition made on a pool thread, for a view drawn once (a wheel zoom passes through
    // many): until it is ready, and as long as the view keeps changing, the drawing shows the
    // last composition scaled. `ready` runs on this thread when one is done.
    void setReady(std::function<void()> ready) { m_ready = std::move(ready); }
    // Starts composing `next` (all but its image) with `compose`, unless a composition is under way.
    void composeInBackground(Composition next, std::function<QImage(const QImage& under)> compose);
    // The composition made in the background for these slots and place, over pixels `sameUnder`
    // accepts; none otherwise.
    std::optional<Composition> takeComposed(const QByteArray& slots, const QRect& placed,
                                            const std::function<bool(const QImage&)>& sameUnder);
    // Drops what is under way or done in the background: the drawing composes itself.
    void dropComposing();
    // Whether a stand-in shows, or a composition is under way.
    bool composing() const { return m_composing.has_value() || m_standIn; }
    void setShowsStandIn(bool on) { m_standIn = on; }

    // An image for a new composition, of this size, format and pixel ratio, its pixels undefined:
    // one of the buffers a replaced composition gave back where one fits, since a fresh
    // screen-sized image costs a page fault for every page written.
    QImage spare(QSize size, QImage::Format format, double ratio);
    // Gives back a buffer no longer drawn from; at most two are kept.
    void recycle(QImage image);

private:
    Composition m_composition;
    std::function<void()> m_ready;
    std::unique_ptr<QObject> m_context;  // owns the work under way; replaced to drop it
    std::optional<Composition> m_composing;
    std::optional<Composition> m_composed;
    bool m_standIn = false;
    std::vector<QImage> m_spares;
};

}  // namespace tarmelo
