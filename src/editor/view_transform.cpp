#include "editor/view_transform.h"

#include <algorithm>
#include <cmath>

namespace tarmelo {

ViewTransform fitView(QSizeF area, double imageWidth, double imageHeight) {
    // A picture without a size has nothing to fit; keep it at the largest fit scale.
    double s = kMaxFitScale;
    if (imageWidth > 0 && imageHeight > 0)
        s = std::min((area.width() - 2 * kFitMargin) / imageWidth, (area.height() - 2 * kFitMargin) / imageHeight);
    ViewTransform v;
    v.scale = std::clamp(s, kMinScale, kMaxFitScale);
    v.ox = (area.width() - imageWidth * v.scale) / 2;
    v.oy = (area.height() - imageHeight * v.scale) / 2;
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
