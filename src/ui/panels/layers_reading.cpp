#include "ui/panels/layers_reading.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tarmelo {

std::optional<double> readInteger(const QString& text) {
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Read as a double: a long run of digits stays a (large) number instead of failing as an int.
    const double value = match.captured(1).toDouble();
    if (!std::isfinite(value))
        return std::nullopt;
    return value == 0 ? 0.0 : value;  // "-0" is 0
}

double readPosition(const QString& text) { return readInteger(text).value_or(0); }

double readSide(const QString& text) { return std::max(kMinLayerSide, readInteger(text).value_or(kMinLayerSide)); }

QString shownInteger(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Halves go up, as a person reading "2.5 px" expects 3 and "-8.5" expects -8.
    const double rounded = std::floor(value + 0.5);
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 0);
}

}  // namespace tarmelo
