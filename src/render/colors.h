#pragma once

#include <QColor>
#include <QString>

namespace tarmelo {

// Colours are stored as text, "#" and 3 or 6 hex digits. Anything that does not start with a hex
// digit after the "#" reads as black; trailing junk after the leading digits is ignored.
QColor parseHexColor(const QString& color);

// The colour with `alpha` (clamped to 0–1).
QColor rgbaColor(const QString& color, double alpha);

// Each channel × `factor`, rounded and clamped; always opaque.
QColor darkenColor(const QString& color, double factor);

}  // namespace tarmelo
