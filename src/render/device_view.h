#pragma once

#include "render/pixel_math.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <optional>

class QPainter;

namespace tarmelo {

// Where a painter's drawing really lands. A widget's painter writes into its window's backing
// store: offset by the widget's place in the window, scaled by the screen's pixel ratio, and only
// inside the widget's exposed region. Culling and pixel-exact copies are worked out here, in the
// pixels the engine writes, never from the painter's device alone.
struct DeviceView {
    double ratio = 1;     // device pixels per painter unit
    QPointF translation;  // the device pixel of the painter's origin
    QRectF visible;       // the device pixels the painter can write

    // For painters that only translate (at any pixel ratio); none for others.
    static std::optional<DeviceView> of(const QPainter& p);

    QPointF toDevice(QPointF logical) const { return logical * ratio + translation; }
    QPointF toLogical(QPointF device) const { return (device - translation) / ratio; }
    QRect toDevice(const QRectF& logical) const {
        return alignedRect(QRectF(toDevice(logical.topLeft()), logical.size() * ratio));
    }
    // `visible` in the painter's coordinates.
    QRectF visibleLogical() const { return QRectF(toLogical(visible.topLeft()), visible.size() / ratio); }
};

// The part of the painter's coordinate space that can reach the pixels it writes, under any
// transform; empty when the transform maps everything to nothing.
QRectF visibleArea(const QPainter& p);

}  // namespace tarmelo
