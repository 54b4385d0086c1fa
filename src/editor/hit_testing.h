#pragma once

#include "editor/box.h"
#include "editor/select_drag.h"
#include "model/document.h"

#include <Qt>

#include <array>
#include <optional>

namespace tarmelo {

// Tolerances in screen pixels and the least box a handle drag leaves, in image pixels.
inline constexpr double kVertexRadius = 9;
inline constexpr double kHandleRadius = 8;
inline constexpr double kHandleReach = kHandleRadius + 3;
inline constexpr double kMinBoxSize = 12;
inline constexpr double kShapeTolerance = 7;

// Even-odd rule; fewer than three vertices contain nothing.
bool pointInPolygon(Point p, const Polygon& polygon);
double distanceToSegment(Point p, Point a, Point b);
// Edges count as inside.
bool pointInBox(Point p, const Box& box);

// A slot label's hit box, centred on the label, in image pixels.
struct LabelBox {
    Point centre;
    double halfWidth = 0;
    double halfHeight = 0;
    Box box() const { return {centre.x - halfWidth, centre.y - halfHeight, 2 * halfWidth, 2 * halfHeight}; }
};

// `textWidth` is the label's measured width at `size` pixels, or none where nothing could measure it.
LabelBox labelBoxFor(Point centre, double size, std::optional<double> textWidth);
// Width of `label` in bold "Oswald, Inter, sans-serif" at `size` pixels, or none without fonts.
std::optional<double> measureLabelWidth(const QString& label, double size);
LabelBox labelBox(const Slot& slot, const MapSettings& settings, double imageWidth);
bool pointInLabelBox(Point p, const LabelBox& box);

std::array<Point, 8> handlePoints(const Box& box);
// The first handle, in the test order, within 11 screen pixels (inclusive) of `p`.
std::optional<Handle> handleAt(Point p, const Box& box, double scale);
// Index of the first vertex strictly closer than the vertex radius, in screen pixels.
std::optional<int> vertexAt(Point p, const Polygon& polygon, double scale);
bool pointOnShape(Point p, const Shape& shape, double scale);

// The box after dragging `handle` by (dx, dy) from `start`; recomputed from the press every time.
Box resizeBox(const Box& start, Handle handle, double dx, double dy, bool keepAspect);

struct Selection {
    QString slotId;
    QString layerId;
    QString shapeId;
};

// What a press of the "select" tool takes: the drag to start and the selection to make.
struct PressTarget {
    enum class Select { Keep, Slot, Layer, Shape, Clear };
    std::optional<SelectDrag> drag;
    Select select = Select::Keep;
    QString id;
};

PressTarget objectUnderPointer(const ImageDocument& doc, const MapSettings& settings, const Selection& selection,
                               Point p, double scale, bool shiftHeld);

// The drawing surface's cursor for the tool and the hover point.
Qt::CursorShape cursorFor(const QString& tool, std::optional<Point> hover, const ImageDocument* doc,
                          const Selection& selection, double scale);
Qt::CursorShape handleCursor(Handle handle);

}  // namespace tarmelo
