#pragma once

#include "render/map_renderer.h"
#include "render/picture_pyramid.h"
#include "render/slot_composition.h"
#include "render/sprite_cache.h"

#include <functional>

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
};

// The draw functions' copying halves. Each returns false, drawing nothing, when the painter does
// more than translate (at any pixel ratio); the caller then draws plainly.
bool drawLayersThroughCache(QPainter& p, const QList<Layer>& layers, double scale, const PictureLookup& pictures,
                            SpriteCache& cache);
bool drawSlotsThroughCache(QPainter& p, const QList<Slot>& slots, const MapSettings& settings, double docWidth,
                           double scale, SlotComposition& cache);
bool drawShapesThroughCache(QPainter& p, const QList<Shape>& shapes, double docWidth, double scale, SpriteCache& cache);

}  // namespace tarmelo
