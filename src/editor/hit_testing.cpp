/*
 * Geometric hit tests for the editor's select tool and its cursor, all in image pixels, with
 * pointer reach given in screen pixels and converted by the view scale. The low-level tests
 * (polygon, segment, box, label box, handles, vertices, shape outlines) feed `objectUnderPointer`,
 * which decides in a fixed priority what a press grabs, and `cursorFor`, which uses the same tests
 * to choose a hover cursor. `resizeBox` turns a handle drag into a new box, always from the box at
 * the press. Label widths come from one font-metrics object built on first use and shared by every
 * later call.
 */
#include "editor/hit_testing.h"

#include "editor/editor_context.h"
#include "render/geometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarmelo {

// Ray casting: each edge that straddles the horizontal line through `p` and crosses it right of
// `p` flips `inside`. `j` trails `i`, so the first edge runs from the last vertex to the first.
// Example: square (0,0)–(10,10), p=(5,5): only the right edge x=10 crosses right of p, one flip,
// inside.
bool pointInPolygon(Point p, const Polygon& polygon) {
    const qsizetype n = polygon.size();
    if (n < 3)
        return false;
    bool inside = false;
    for (qsizetype i = 0, j = n - 1; i < n; j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        // The straddle test is false for horizontal edges, so the division by `b.y - a.y` never
        // divides by zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y))
            inside = !inside;
    }
    return inside;
}

// Projects `p` onto the line through a and b and clamps the parameter to [0,1], so points past an
// end measure to that endpoint. Example: a=(0,0), b=(10,0), p=(15,3): t=1.5 clamps to 1, distance
// hypot(5,3)≈5.83.
double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // A zero-length segment is a point; this also avoids dividing by zero below.
    if (len2 == 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool pointInBox(Point p, const Box& box) {
    return p.x >= box.x && p.x <= box.x + box.width && p.y >= box.y && p.y <= box.y + box.height;
}

// Example: size 20, textWidth 30: halfHeight 14, halfWidth max(10, 15+5)=20; without a width the
// halfWidth is a flat 18.
LabelBox labelBoxFor(Point centre, double size, std::optional<double> textWidth) {
    LabelBox box;
    box.centre = centre;
    box.halfHeight = 0.7 * size;
    box.halfWidth = textWidth ? std::max(0.5 * size, *textWidth / 2 + 0.25 * size) : 0.9 * size;
    return box;
}

std::optional<double> measureLabelWidth(const QString& label, double size) {
    // Without a QGuiApplication there are no fonts to measure with.
    if (!qGuiApp)
        return std::nullopt;
    // Measured once at a large reference size without hinting, so the width scales linearly.
    constexpr int kReference = 200;
    static const QFontMetricsF metrics = [] {
        QFont font;
        font.setFamilies({QStringLiteral("Oswald"), QStringLiteral("Inter"), QStringLiteral("sans-serif")});
        font.setStyleHint(QFont::SansSerif);
        font.setWeight(QFont::Bold);
        font.setPixelSize(kReference);
        font.setHintingPreference(QFont::PreferNoHinting);
        return QFontMetricsF(font);
    }();
    // Linear scaling from the reference size: 400 pixels wide at 200 becomes 40 at size 20.
    return metrics.horizontalAdvance(label) * size / kReference;
}

LabelBox labelBox(const Slot& slot, const MapSettings& settings, double imageWidth) {
    // With fitting on but an empty ink rectangle, this falls through to the estimate from the
    // label's pixel size and position.
    if (settings.labelFit) {
        // The ink as drawn, which fitting keeps inside the slot: what is hit is what is seen.
        const LabelFit fit = fitLabel(slot, settings, imageWidth);
        if (!fit.ink.isEmpty()) {
            const QPointF c = fit.ink.center();
            return {{c.x(), c.y()}, fit.ink.width() / 2, fit.ink.height() / 2};
        }
    }
    const double size = labelPixelSize(settings, imageWidth);
    return labelBoxFor(labelPosition(slot), size, measureLabelWidth(slot.label, size));
}

bool pointInLabelBox(Point p, const LabelBox& box) {
    return std::abs(p.x - box.centre.x) <= box.halfWidth && std::abs(p.y - box.centre.y) <= box.halfHeight;
}

// Order: top-left, top-middle, top-right, right-middle, bottom-right, bottom-middle, bottom-left,
// left-middle; `handleAt` indexes `kHandles` with the same index.
std::array<Point, 8> handlePoints(const Box& b) {
    const double cx = b.x + 0.5 * b.width, cy = b.y + 0.5 * b.height;
    const double r = b.x + b.width, bottom = b.y + b.height;
    return {{{b.x, b.y}, {cx, b.y}, {r, b.y}, {r, cy}, {r, bottom}, {cx, bottom}, {b.x, bottom}, {b.x, cy}}};
}

std::optional<Handle> handleAt(Point p, const Box& box, double scale) {
    const auto points = handlePoints(box);
    for (int i = 0; i < 8; ++i) {
        // On a box smaller on screen than the reach, several handles are in range and the lowest
        // index wins.
        if (std::hypot((points[i].x - p.x) * scale, (points[i].y - p.y) * scale) <= kHandleReach)
            return kHandles[i];
    }
    return std::nullopt;
}

// Distance is scaled to screen pixels; the lowest index wins where vertices lie close together.
std::optional<int> vertexAt(Point p, const Polygon& polygon, double scale) {
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        if (std::hypot((polygon[i].x - p.x) * scale, (polygon[i].y - p.y) * scale) < kVertexRadius)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

bool pointOnShape(Point p, const Shape& shape, double scale) {
    // Tolerance in image pixels: 7 screen pixels divided by the scale, plus half the stroke.
    // Example: scale 2, stroke 4 gives r = 3.5 + 2 = 5.5.
    const double r = kShapeTolerance / scale + shape.strokeWidth / 2;
    if (shape.kind == tools::line || shape.kind == tools::arrow) {
        const auto [a, b] = shapeEndpoints(shape);
        return distanceToSegment(p, a, b) <= r;
    }
    const Box box = boxOf(shape);
    // A filled shape hits anywhere inside its box, with no tolerance band around it.
    if (shape.fillOpacity > 0)
        return pointInBox(p, box);
    const Box outer{box.x - r, box.y - r, box.width + 2 * r, box.height + 2 * r};
    if (!pointInBox(p, outer))
        return false;
    // A box thinner than the band has no inside left: all of the grown box hits.
    if (box.width < 2 * r || box.height < 2 * r)
        return true;
    // An unfilled box hits only in a band of width r either side of its outline.
    const Box inner{box.x + r, box.y + r, box.width - 2 * r, box.height - 2 * r};
    return !pointInBox(p, inner);
}

// Left and top drags keep the opposite edge fixed by recomputing x or y from the stored right and
// bottom, and every side is clamped to `kMinBoxSize`.
Box resizeBox(const Box& start, Handle handle, double dx, double dy, bool keepAspect) {
    const double right = start.x + start.width;
    const double bottom = start.y + start.height;
    Box b = start;
    if (keepAspect && isCorner(handle)) {
        // A zero height makes the ratio infinite or NaN; a square ratio is used instead.
        double ratio = start.width / start.height;
        if (!std::isfinite(ratio) || ratio <= 0)
            ratio = 1;
        // With aspect kept only `dx` drives the size; `dy` is ignored.
        double w = std::max(kMinBoxSize, movesLeft(handle) ? start.width - dx : start.width + dx);
        const double h = std::max(kMinBoxSize, w / ratio);
        // Width is recomputed from the clamped height so the ratio still holds. Example: ratio 4,
        // w=20: h=max(12,5)=12, w=48; a 100×50 box dragged SE by dx=20 becomes 120×60.
        w = h * ratio;
        b.width = w;
        b.height = h;
        if (movesLeft(handle))
            b.x = right - w;
        if (movesTop(handle))
            b.y = bottom - h;
        return b;
    }
    if (movesRight(handle))
        b.width = std::max(kMinBoxSize, start.width + dx);
    if (movesBottom(handle))
        b.height = std::max(kMinBoxSize, start.height + dy);
    if (movesLeft(handle)) {
        b.width = std::max(kMinBoxSize, start.width - dx);
        b.x = right - b.width;
    }
    if (movesTop(handle)) {
        b.height = std::max(kMinBoxSize, start.height - dy);
        b.y = bottom - b.height;
    }
    return b;
}

PressTarget objectUnderPointer(const ImageDocument& doc, const MapSettings& settings, const Selection& selection,
                               Point p, double scale, bool shiftHeld) {
    using Select = PressTarget::Select;
    // `select` stays Keep for the drags on an already selected object below.
    PressTarget target;

    // Handles of the selected layer and shape are tried before anything else, so they win over
    // whatever lies beneath.
    if (const Layer* layer = findById(doc.overlays, selection.layerId)) {
        if (auto h = handleAt(p, boxOf(*layer), scale)) {
            target.drag = drag::LayerResize{layer->id, *h, boxOf(*layer), p, shiftHeld};
            return target;
        }
    }
    if (const Shape* shape = findById(doc.shapes, selection.shapeId)) {
        if (auto h = handleAt(p, boxOf(*shape), scale)) {
            target.drag = drag::ShapeResize{shape->id, *h, boxOf(*shape), p, shiftHeld};
            return target;
        }
    }
    if (const Slot* slot = findById(doc.slots, selection.slotId)) {
        // Corners first: on a narrow slot the label lies over them, and it can still be taken
        // anywhere else in its box.
        if (auto v = vertexAt(p, slot->points, scale)) {
            target.drag = drag::Vertex{slot->id, *v};
            return target;
        }
        if (pointInLabelBox(p, labelBox(*slot, settings, doc.width))) {
            target.drag = drag::Label{slot->id, p};
            return target;
        }
    }
    // Reverse order: later entries in each list win over earlier ones. Across lists shape outlines
    // beat slot labels, labels beat slot bodies, and bodies beat visible overlays.
    for (auto it = doc.shapes.crbegin(); it != doc.shapes.crend(); ++it) {
        if (pointOnShape(p, *it, scale))
            return {drag::ShapeMove{it->id, p}, Select::Shape, it->id};
    }
    for (auto it = doc.slots.crbegin(); it != doc.slots.crend(); ++it) {
        if (pointInLabelBox(p, labelBox(*it, settings, doc.width)))
            return {drag::Label{it->id, p}, Select::Slot, it->id};
    }
    for (auto it = doc.slots.crbegin(); it != doc.slots.crend(); ++it) {
        if (pointInPolygon(p, it->points))
            return {drag::Body{it->id, p}, Select::Slot, it->id};
    }
    for (auto it = doc.overlays.crbegin(); it != doc.overlays.crend(); ++it) {
        if (it->visible && pointInBox(p, boxOf(*it)))
            return {drag::LayerMove{it->id, p}, Select::Layer, it->id};
    }
    // A press on empty canvas starts no drag and clears the selection.
    target.select = Select::Clear;
    return target;
}

Qt::CursorShape handleCursor(Handle handle) {
    switch (handle) {
    case Handle::NW:
    case Handle::SE:
        return Qt::SizeFDiagCursor;
    case Handle::NE:
    case Handle::SW:
        return Qt::SizeBDiagCursor;
    case Handle::N:
    case Handle::S:
        return Qt::SizeVerCursor;
    case Handle::E:
    case Handle::W:
        return Qt::SizeHorCursor;
    }
    // Reached only for a value outside the enumerators.
    return Qt::ArrowCursor;
}

Qt::CursorShape cursorFor(const QString& tool, std::optional<Point> hover, const ImageDocument* doc,
                          const Selection& selection, double scale) {
    // Only the select tool varies its cursor with the hover point.
    if (tool == tools::pan)
        return Qt::OpenHandCursor;
    if (tool != tools::select)
        return Qt::CrossCursor;
    if (!hover || !doc)
        return Qt::ArrowCursor;
    // The selected shape is tested before the selected layer; slots never change the cursor.
    if (const Shape* shape = findById(doc->shapes, selection.shapeId)) {
        if (auto h = handleAt(*hover, boxOf(*shape), scale))
            return handleCursor(*h);
        // An unfilled shape shows the move cursor only on its outline band, matching what a press
        // would grab.
        if (pointOnShape(*hover, *shape, scale))
            return Qt::SizeAllCursor;
    }
    if (const Layer* layer = findById(doc->overlays, selection.layerId)) {
        if (auto h = handleAt(*hover, boxOf(*layer), scale))
            return handleCursor(*h);
        if (pointInBox(*hover, boxOf(*layer)))
            return Qt::SizeAllCursor;
    }
    return Qt::ArrowCursor;
}

}  // namespace tarmelo
