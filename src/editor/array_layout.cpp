/*
 * Computes the rotated cell polygons of a rectangle array and parses the integers typed into its
 * number fields. arrayLayout spaces base-sized cells apart by the gaps and turns every corner
 * about the base's top-left. parseFieldInt reads a sign and digits, saturating, and fieldValue
 * clamps the result to a range.
 */
#include "editor/array_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tarmelo {

QList<Polygon> arrayLayout(const Box& base, const ArrayParams& params) {
    const double theta = params.angle * std::numbers::pi / 180;
    const double c = std::cos(theta), s = std::sin(theta);
    // Maps an offset (a, b) from the base corner through the rotation by theta; at angle 0 it is a
    // plain shift, so (a, b) lands at (base.x + a, base.y + b).
    const auto place = [&](double a, double b) { return Point{base.x + a * c - b * s, base.y + a * s + b * c}; };
    QList<Polygon> cells;
    // Negative counts reserve nothing, and the loops below then run zero times, which gives an
    // empty list.
    cells.reserve(std::max(0, params.rows) * std::max(0, params.cols));
    for (int r = 0; r < params.rows; ++r) {
        for (int col = 0; col < params.cols; ++col) {
            // Example with width 40 and gapX 8: column 2 starts at a0 = 2 × 48 = 96. Negative
            // gaps, down to -200, make cells overlap.
            const double a0 = col * (base.width + params.gapX);
            const double b0 = r * (base.height + params.gapY);
            cells.append({place(a0, b0), place(a0 + base.width, b0), place(a0 + base.width, b0 + base.height),
                          place(a0, b0 + base.height)});
        }
    }
    return cells;
}

std::optional<int> parseFieldInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    const qsizetype first = i;
    long long value = 0;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        // Past any field's range already; saturate rather than overflow.
        value = std::min<long long>(value * 10 + (text[i].unicode() - '0'), std::numeric_limits<int>::max());
        ++i;
    }
    if (i == first)
        return std::nullopt;
    return static_cast<int>(negative ? -value : value);
}

int fieldValue(const QString& text, IntRange range, int previous) {
    const auto parsed = parseFieldInt(text);
    return parsed ? std::clamp(*parsed, range.min, range.max) : previous;
}

}  // namespace tarmelo
