#pragma once

// Small pictures the first frame shows, reduced by the build from large bundled ones so that the
// program need not decode those at start. Each copy is a run of square pictures at one device
// pixel per point, kept as premultiplied ARGB words in the machine's byte order.

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstring>

namespace tarmelo {

inline constexpr int kPresetStripIcon = 20;
// A dimmed strip still shows which icon is which.
inline constexpr qreal kPresetStripOpacity[2] = {1.0, 0.4};  // normal, disabled
// The layers panel's strip: for each preset in table order, the normal then the disabled picture.
inline constexpr const char* kPresetStripFile = "/presets/strip-20.raw";
inline constexpr qsizetype kPresetStripBytes = qsizetype(kPresetStripIcon) * kPresetStripIcon * 4;
// The header's logo: the application icon as QIcon::pixmap reduces it.
inline constexpr int kHeaderLogo = 36;
inline constexpr const char* kHeaderLogoFile = "/icon-36.raw";

// `picture` reduced to side × side at `opacity`, transparent where it is empty or absent.
inline QImage drawPresetStripIcon(const QImage& picture, int side, qreal opacity) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!picture.isNull()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(opacity);
        p.drawImage(QRect(0, 0, side, side), picture);
    }
    return image;
}

// Picture `index` of a copy of side × side pictures, or a null image when the copy is too short.
inline QImage squareFromCopy(const QByteArray& copy, int side, qsizetype index) {
    const qsizetype bytes = qsizetype(side) * side * 4;
    if (side <= 0 || index < 0 || copy.size() < (index + 1) * bytes)
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y)
        std::memcpy(image.scanLine(y), copy.constData() + index * bytes + qsizetype(y) * side * 4, side * 4);
    return image;
}

// The same image's words, row after row, as a copy holds them.
inline QByteArray copyOfSquare(const QImage& image) {
    const QImage words = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray out;
    for (int y = 0; y < words.height(); ++y)
        out.append(reinterpret_cast<const char*>(words.constScanLine(y)), qsizetype(words.width()) * 4);
    return out;
}

inline QImage presetStripIconFromCopy(const QByteArray& copy, int preset, int mode) {
    if (mode < 0 || mode > 1 || preset < 0)
        return {};
    return squareFromCopy(copy, kPresetStripIcon, qsizetype(preset) * 2 + mode);
}

}  // namespace tarmelo
