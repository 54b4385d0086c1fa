#pragma once

// The layers panel's strip of preset icons, drawn the same way at start and by the build, which
// stores the strip at one device pixel per point so the program need not decode the 320² pictures.

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstring>

namespace tarmelo {

inline constexpr int kPresetStripIcon = 20;
// A dimmed strip still shows which icon is which.
inline constexpr qreal kPresetStripOpacity[2] = {1.0, 0.4};  // normal, disabled
// The build's copy: for each preset in table order, the normal then the disabled picture, each
// kPresetStripIcon² premultiplied ARGB words in the machine's byte order.
inline constexpr const char* kPresetStripFile = "/presets/strip-20.raw";
inline constexpr qsizetype kPresetStripBytes = qsizetype(kPresetStripIcon) * kPresetStripIcon * 4;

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

// One picture of the build's copy, or a null image when the copy is too short for it.
inline QImage presetStripIconFromCopy(const QByteArray& copy, int preset, int mode) {
    const qsizetype at = (qsizetype(preset) * 2 + mode) * kPresetStripBytes;
    if (preset < 0 || mode < 0 || mode > 1 || copy.size() < at + kPresetStripBytes)
        return {};
    QImage image(kPresetStripIcon, kPresetStripIcon, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kPresetStripIcon; ++y)
        std::memcpy(image.scanLine(y), copy.constData() + at + qsizetype(y) * kPresetStripIcon * 4,
                    kPresetStripIcon * 4);
    return image;
}

}  // namespace tarmelo
