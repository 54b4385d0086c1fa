#include "editor/view_transform.h"

#include <algorithm>
#include <cmath>

namespace tarmelo {

ViewTransform fitView(QSizeF area, double imageWidth, double imageHeight, double above) {
    // A picture without a size has nothing to fit; keep it at the largest fit scale.
    double s = kMaxFitScale;
    const double mapHeight = imageHeight + std::max(0.0, above);
    if (imageWidth > 0 && imageHeight > 0)
        s = std::min((area.width() - 2 * kFitMargin) / imageWidth, (area.height() - 2 * kFitMargin) / mapHeight);
    ViewTransform v;
    v.scale = std::clamp(s, kMinScale, kMaxFitScale);
    v.ox = (area.width() - imageWidth * v.scale) / 2;
    v.oy = (area.height() - mapHeight * v.scale) / 2 + std::max(0.0, above) * v.scale;
    return v;
}

ViewTransform zoomAt(const ViewTransform& view, QPointF pointer, bool zoomIn) {
    const double factor = zoomIn ? kZoomStep : 1 / kZoomStep;
    const double next = std::clamp(view.scale * factor, kMinScale, kMaxZoomScale);
    if (next == view.scale)
        return view;  // at a limit: the offsets stay exactly as they were
    ViewTransform v;
    v.ox = pointer.x() - (pointer.x() - view.ox) * next / view.scale;
    v.oy = pointer.y() - (pointer.y() - view.oy) * next / view.scale;
    v.scale = next;
    return v;
}

ViewTransform panBy(const ViewTransform& view, QPointF delta) {
    return {view.scale, view.ox + delta.x(), view.oy + delta.y()};
}

}  // namespace tarmelo
