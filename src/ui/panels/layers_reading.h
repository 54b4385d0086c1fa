#pragma once

#include <QString>

#include <optional>

namespace tarmelo {

// How the layers panel's number fields read and show their values.

// The smallest width or height a layer gets from the panel.
inline constexpr double kMinLayerSide = 12;

// The text as an integer: optional blanks and sign, then the digits up to the first other
// character, so "12.7" reads 12 and "-8.5" reads -8. None when no digit comes first ("", "-", "abc").
std::optional<double> readInteger(const QString& text);
// X and Y: the integer, or 0 when the text gives none.
double readPosition(const QString& text);
// Width and height: the integer but at least kMinLayerSide, which is also taken when the text gives none.
double readSide(const QString& text);
// A stored value as the field shows it: rounded to a whole number.
QString shownInteger(double value);

}  // namespace tarmelo
