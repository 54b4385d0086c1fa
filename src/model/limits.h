#pragma once

#include "model/document.h"

namespace tarmelo {

// How far a document's geometry may reach: a thousand times its picture's longer side, either
// way, for positions, sizes and stroke widths alike. Far past anything drawn by hand, and small
// enough that the drawing code's pixel arithmetic never leaves int.
inline constexpr double kGeometryReach = 1000;
double geometryLimit(int pictureWidth, int pictureHeight);
inline double geometryLimit(const ImageDocument& doc) { return geometryLimit(doc.width, doc.height); }

// Whether every number of the document (slot points and label offsets, layers, shapes, the
// settings' sizes) is finite and within the limit, sizes and widths not negative.
bool withinGeometryLimits(const ImageDocument& doc);
bool withinGeometryLimits(const MapSettings& settings, double limit);

// The same lists with every number brought into the limit (non-finite ones to 0): for edits
// that take numbers from outside, such as typed fields and pasted values.
QList<Slot> clampedToLimits(QList<Slot> slots, double limit);
QList<Layer> clampedToLimits(QList<Layer> layers, double limit);
QList<Shape> clampedToLimits(QList<Shape> shapes, double limit);

}  // namespace tarmelo
