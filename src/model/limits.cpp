/*
 * Checks and clamps a document's numbers against one limit derived from its picture size. The
 * within checks reject non-finite values, positions beyond ±limit and negative sizes. The clamp
 * helpers pull values into range and turn non-finite ones into 0. Per-type withinLimits and
 * clampItem overloads cover slots, layers and shapes, and allWithin and clampedItems run them over
 * a list.
 */
#include "model/limits.h"

#include <algorithm>
#include <cmath>

namespace tarmelo {

namespace {

bool within(double v, double limit) { return std::isfinite(v) && std::abs(v) <= limit; }
bool withinSize(double v, double limit) { return std::isfinite(v) && v >= 0 && v <= limit; }

// A non-finite value goes to 0 rather than to the nearest bound, so +infinity gives 0, not the
// limit.
double clampTo(double v, double low, double high) { return std::isfinite(v) ? std::clamp(v, low, high) : 0; }
void clamp(double& v, double limit) { v = clampTo(v, -limit, limit); }
void clampSize(double& v, double limit) { v = clampTo(v, 0, limit); }
void clamp(Point& p, double limit) {
    clamp(p.x, limit);
    clamp(p.y, limit);
}

}  // namespace

double geometryLimit(int pictureWidth, int pictureHeight) {
    // The 1 keeps the limit at 1000 even for a 0 × 0 picture; a 1920 × 1080 picture gives 1 920
    // 000.
    return kGeometryReach * std::max({pictureWidth, pictureHeight, 1});
}

bool withinGeometryLimits(const MapSettings& s, double limit) {
    return withinSize(s.strokeWidth, limit) && withinSize(s.labelSize, limit) && withinSize(s.labelStrokeWidth, limit)
           && withinSize(s.logoStrokeWidth, limit) && within(s.fillOpacity, limit);
}

namespace {

bool withinLimits(const Slot& slot, double limit) {
    for (const Point& p : slot.points)
        if (!within(p.x, limit) || !within(p.y, limit))
            return false;
    // A slot with no points passes, and an absent label offset is not checked.
    return !slot.labelOffset || (within(slot.labelOffset->x, limit) && within(slot.labelOffset->y, limit));
}

bool withinLimits(const Layer& layer, double limit) {
    return within(layer.x, limit) && within(layer.y, limit) && withinSize(layer.width, limit)
           && withinSize(layer.height, limit) && (!layer.strokeWidth || withinSize(*layer.strokeWidth, limit))
           && (!layer.opacity || within(*layer.opacity, limit));
}

// A line's box may run either way from its start.
bool withinLimits(const Shape& shape, double limit) {
    return within(shape.x, limit) && within(shape.y, limit) && within(shape.width, limit) && within(shape.height, limit)
           && withinSize(shape.strokeWidth, limit) && within(shape.fillOpacity, limit);
}

template <typename Item>
bool allWithin(const QList<Item>& items, double limit) {
    return std::all_of(items.cbegin(), items.cend(), [limit](const Item& item) { return withinLimits(item, limit); });
}

void clampItem(Slot& slot, double limit) {
    for (Point& p : slot.points)
        clamp(p, limit);
    if (slot.labelOffset)
        clamp(*slot.labelOffset, limit);
}

void clampItem(Layer& layer, double limit) {
    clamp(layer.x, limit);
    clamp(layer.y, limit);
    clampSize(layer.width, limit);
    clampSize(layer.height, limit);
    if (layer.strokeWidth)
        clampSize(*layer.strokeWidth, limit);
    // Opacity is clamped to 0..1, not to the limit. clampItem runs only on a layer that fails
    // withinLimits, so an opacity of 1.5 stays unless another field of that layer is out of
    // bounds.
    if (layer.opacity)
        layer.opacity = clampTo(*layer.opacity, 0, 1);
}

void clampItem(Shape& shape, double limit) {
    clamp(shape.x, limit);
    clamp(shape.y, limit);
    clamp(shape.width, limit);
    clamp(shape.height, limit);
    clampSize(shape.strokeWidth, limit);
    shape.fillOpacity = clampTo(shape.fillOpacity, 0, 1);
}

// Only the items out of bounds are touched, so a list within them stays shared with the history.
template <typename Item>
QList<Item> clampedItems(QList<Item> items, double limit) {
    // Each item is read through a const view so that checking does not detach a shared list; only
    // passing items[i] to clampItem copies it.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!withinLimits(std::as_const(items)[i], limit))
            clampItem(items[i], limit);
    return items;
}

}  // namespace

bool withinGeometryLimits(const ImageDocument& doc) {
    const double limit = geometryLimit(doc);
    // The settings are checked against the same limit as the picture's records.
    return allWithin(doc.slots, limit) && allWithin(doc.overlays, limit) && allWithin(doc.shapes, limit)
           && withinGeometryLimits(doc.settings, limit);
}

QList<Slot> clampedToLimits(QList<Slot> slots, double limit) { return clampedItems(std::move(slots), limit); }
QList<Layer> clampedToLimits(QList<Layer> layers, double limit) { return clampedItems(std::move(layers), limit); }
QList<Shape> clampedToLimits(QList<Shape> shapes, double limit) { return clampedItems(std::move(shapes), limit); }

}  // namespace tarmelo
