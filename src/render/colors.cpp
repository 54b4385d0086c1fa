/*
 * Parses stored hex colour text into QColor and derives translucent and darkened variants from it.
 * Both helpers go through parseHexColor, so text it cannot read becomes black, and NaN inputs
 * become zero before they reach QColor.
 */
#include "render/colors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarmelo {

namespace {
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }
}  // namespace

QColor parseHexColor(const QString& color) {
    QString hex = color.startsWith(QLatin1Char('#')) ? color.mid(1) : color;
    // Three digits expand by doubling each one, so "f80" becomes "ff8800".
    if (hex.size() == 3)
        hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
    // The leading digits read as one number; only its low 24 bits become the colour, so longer
    // runs wrap instead of overflowing.
    std::uint32_t value = 0;
    for (QChar c : hex) {
        const int d = hexValue(c);
        if (d < 0)
            break;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    // For "#12345678" the value is 0x12345678; its low 24 bits give red 0x34, green 0x56, blue
    // 0x78.
    return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

QColor rgbaColor(const QString& color, double alpha) {
    QColor c = parseHexColor(color);
    c.setAlphaF(static_cast<float>(clamp01(alpha)));
    return c;
}

QColor darkenColor(const QString& color, double factor) {
    const QColor c = parseHexColor(color);
    const auto scale = [factor](int channel) {
        const double v = std::round(channel * factor);
        // A NaN factor makes the rounded value NaN, which maps to 0 instead of an undefined cast.
        return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, 0.0, 255.0));
    };
    return QColor(scale(c.red()), scale(c.green()), scale(c.blue()));
}

}  // namespace tarmelo
