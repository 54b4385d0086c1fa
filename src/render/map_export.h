#pragma once

#include "model/document.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tarmelo {

// The zlib level of exported PNGs, chosen by measurement (bench/render_export): level 5 encodes a
// busy 4K map in about two thirds of the default level's time for a file some 8 % larger; the
// faster levels 1–4 come out 10–19 % larger.
inline constexpr int kPngCompressionLevel = 5;

// A finished map, or why there is none (a text for the status pill).
struct RenderedMap {
    QByteArray png;
    QString error;
};

// The map at scale 1 on a surface of exactly width × height, without any editing mark; a banner
// placed above the picture makes it taller by the banner (see bannerStrip). Pictures
// missing from the document are read from their sources; a layer or logo that cannot be read is
// left out. Safe on any thread.
QImage renderMapImage(const ImageDocument& doc, const MapSettings& settings, QString* error = nullptr);

// renderMapImage encoded as PNG (8 bits per channel with alpha).
RenderedMap renderMapPng(const ImageDocument& doc, const MapSettings& settings);

// PNG bytes of `image` at zlib `level` (0–9); empty when encoding fails. An image handed over
// with std::move is converted in place rather than copied.
QByteArray encodePng(QImage image, int level = kPngCompressionLevel);

// "yard.jpg" → "yard_车位图.png"; a name without an inner dot keeps all of it.
QString exportFileName(const QString& fileName);

// The batch archive's name from the event name: unsafe runs become "_", at most 40 characters.
QString batchArchiveName(const QString& activityName);

}  // namespace tarmelo
