#pragma once

#include "editor/box.h"
#include "model/document.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarmelo {

// The parameters of a rectangle array, with their values when an editor opens.
struct ArrayParams {
    int rows = 3;
    int cols = 5;
    int gapX = 8;
    int gapY = 8;
    int angle = 0;  // whole degrees
    friend bool operator==(const ArrayParams&, const ArrayParams&) = default;
};

struct IntRange {
    int min;
    int max;
};
inline constexpr IntRange kRowsRange{1, 50};
inline constexpr IntRange kColsRange{1, 50};
inline constexpr IntRange kGapRange{-200, 400};
inline constexpr IntRange kAngleRange{-45, 45};

// The least width and height of a dragged array base, in image pixels.
inline constexpr double kMinArrayBase = 6;

// rows × cols cells, row by row; each cell's corners top-left, top-right, bottom-right, bottom-left
// of the unrotated grid, turned by `angle` about the base's top-left corner.
QList<Polygon> arrayLayout(const Box& base, const ArrayParams& params);

// A typed number field's value: leading blanks, an optional sign and digits; anything after the
// digits (a fractional part, stray text) is dropped. None when no digit leads.
std::optional<int> parseFieldInt(const QString& text);

// What a number field stores for `text`: the clamped number, or `previous` when there is none.
int fieldValue(const QString& text, IntRange range, int previous);

}  // namespace tarmelo
