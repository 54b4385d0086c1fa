#pragma once

#include "render/map_renderer.h"
#include "render/picture_pyramid.h"
#include "render/slot_composition.h"
#include "render/sprite_cache.h"

#include <functional>
#include <optional>
#include <utility>

namespace tarmelo {

// What the editor keeps between its repaints, so that a repaint costs little more than copying:
// the screenshot reduced to the zoom, and images of the items as drawn at the current view. One
// per editor, used on the UI thread. Nothing kept may change a pixel of what drawMap draws.
struct RepaintCache {
    // `ready` runs when a reduced screenshot or slots composed in the background can be drawn.
    explicit RepaintCache(std::function<void()> ready = {}) : picture(ready) { slots.setReady(std::move(ready)); }

    // Whether a repaint now would draw a stand-in for work under way.
    bool busy() const { return picture.busy() || slots.composing(); }

    PicturePyramid picture;
    // Labels of a busy yard at a close zoom take the most room.
    SpriteCache layers{32ll << 20};
    SlotComposition slots;
    SpriteCache shapes{32ll << 20};
    // Whether the last two images asked about (the screenshot, a reduced copy) cover every pixel
    // they are drawn over, by their identity.
    std::pair<qint64, bool> opaque[2];
};

// How drawPicture puts the screenshot down: `image` into `rect`, or at the origin pixel for pixel
// (Exact); a stand-in is sampled plainly. A null image draws nothing.
struct PictureDraw {
    enum Kind { Scaled, Exact, StandIn };
    QImage image;
    QRectF rect;
    Kind kind = Scaled;
};
PictureDraw planPicture(const QPainter& p, const QImage& picture, double width, double height, double scale,
                        PicturePyramid* pyramid);

// Names what the screenshot and the picture layers put on every device pixel the painter shows,
// when that does not depend on what lay there before: the screenshot is opaque and covers them
// all, and every layer shown is copied from a kept image. None otherwise.
std::optional<QByteArray> underSlotsKey(const QPainter& p, const ImageDocument& doc, const QImage& picture,
                                        double scale, const PictureLookup& pictures, RepaintCache& cache);
// Puts the kept composition of the slots down in place of the screenshot, the layers and the
// slots, when it was composed over what `under` names with these slots at this place; false,
// drawing nothing, otherwise.
bool putKeptSlots(QPainter& p, const QList<Slot>& slots, const MapSettings& settings, double docWidth, double scale,
                  const QByteArray& under, SlotComposition& cache);

// The draw functions' copying halves. Each returns false, drawing nothing, when the painter does
// more than translate (at any pixel ratio); the caller then draws plainly.
bool drawLayersThroughCache(QPainter& p, const QList<Layer>& layers, double scale, const PictureLookup& pictures,
                            SpriteCache& cache);
// `under`, when not empty, names what lies under the slots (see underSlotsKey); the composition
// put down is kept with it.
bool drawSlotsThroughCache(QPainter& p, const QList<Slot>& slots, const MapSettings& settings, double docWidth,
                           double scale, SlotComposition& cache, const QByteArray& under = {});
bool drawShapesThroughCache(QPainter& p, const QList<Shape>& shapes, double docWidth, double scale, SpriteCache& cache);

}  // namespace tarmelo
