#pragma once

#include "model/document.h"

#include <QImage>
#include <QPainterPath>
#include <QString>

#include <functional>

class QColor;
class QPainter;

namespace tarmelo {

class PicturePyramid;
struct RepaintCache;
class SlotComposition;
class SpriteCache;

// Finds the picture behind a reference (a layer's `src`, the banner's `logoImage`); a null image
// when it is not available (yet).
using PictureLookup = std::function<QImage(const QString& ref)>;

// Every draw function takes image-pixel geometry and draws it × `scale` (1 for export, the zoom
// in the editor); any pan is the caller's translation on the painter. Style sizes are multiplied
// by the scale unit (docWidth ÷ 1024 × scale). Each function saves and restores the painter and
// leaves out what cannot reach the painter's visible area.
//
// A cache (the editor's, between repaints) lets a draw copy what it drew before where nothing it
// depends on has changed; it never changes a pixel. Export passes none.

// The whole map in draw order: the screenshot `picture` scaled to width × scale by height × scale
// at (0, 0), picture layers, slots, shapes, banner. `pictures` serves layer sources and the logo.
// A banner placed above the picture is drawn at y = −bannerStrip × scale, so the map then spans
// from there; everything else keeps the screenshot's coordinates.
void drawMap(QPainter& p, const ImageDocument& doc, const QImage& picture, const MapSettings& settings, double scale,
             const PictureLookup& pictures, RepaintCache* cache = nullptr);

// The screenshot into (0, 0, width × scale, height × scale). Drawn smaller than itself on the
// device, it is reduced first (see PicturePyramid); a pyramid busy with a large picture has a
// stand-in drawn meanwhile.
void drawPicture(QPainter& p, const QImage& picture, double width, double height, double scale,
                 PicturePyramid* pyramid = nullptr);

// Picture layers, bottom first. `pictures` is asked for layers without a bitmap.
void drawLayers(QPainter& p, const QList<Layer>& layers, double scale, const PictureLookup& pictures,
                SpriteCache* cache = nullptr);

// Slot polygons with their outlines and labels, in list order.
void drawSlots(QPainter& p, const QList<Slot>& slots, const MapSettings& settings, double docWidth, double scale,
               SlotComposition* cache = nullptr);

// Rectangles, ellipses, lines and arrows, in list order.
void drawShapes(QPainter& p, const QList<Shape>& shapes, double docWidth, double scale, SpriteCache* cache = nullptr);

// The banner across the top; nothing when `showHeader` is off. `logo` null means no picture
// (the text logo is drawn instead when there is one).
void drawBanner(QPainter& p, const MapSettings& settings, double docWidth, double scale, const QImage& logo);

// A rim of width `o` in `color` around the opaque pixels of `picture` drawn into the box
// (x, y, w, h); all in output pixels. The caller draws the picture over it.
void drawTintedOutline(QPainter& p, const QImage& picture, double x, double y, double w, double h, const QColor& color,
                       double o);

// A rectangle with corners of `radius`, limited to half the shorter side.
QPainterPath roundedRectPath(double x, double y, double w, double h, double radius);

}  // namespace tarmelo
