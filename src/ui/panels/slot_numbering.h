#pragma once

#include "model/document.h"

namespace tarmelo {

// Row tolerance of the grid recognition for a 1024-pixel-wide picture: centroids closer than this
// vertically belong to the same row.
inline constexpr double kReadingRowTolerance = 40;

// The slots relabelled 1..n with `prefix` in reading order (rows from the top, left to right within
// a row, by centroid) and listed in that order. Ids, outlines and label offsets are kept.
QList<Slot> renumberInReadingOrder(const QList<Slot>& slots, const QString& prefix, int imageWidth);

}  // namespace tarmelo
