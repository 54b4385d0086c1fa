/*
 * Renders a document's map at scale 1 into a new image and encodes it as PNG bytes, and builds the
 * names of the exported file and the batch archive. renderMapImage takes the document's bitmap or
 * loads its source, allocates a surface made taller by the banner strip, and reads every picture
 * the layers and logo need into a hash. It then hands drawMap a lookup over that hash, with the
 * painter shifted down by the strip. renderMapPng chains this to encodePng, moving the image in,
 * and its error text comes from whichever step failed.
 */
#include "render/map_export.h"

#include "render/asset_images.h"
#include "render/large_image.h"
#include "render/map_measures.h"
#include "render/map_renderer.h"

#include <QBuffer>
#include <QHash>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>

namespace tarmelo {

Q_LOGGING_CATEGORY(lcExport, "tarmelo.render.export")

namespace {
// Qt's PNG writer takes a "quality" 0–100 and turns it into the zlib level (100 − q) × 9 ÷ 91.
int qualityForLevel(int level) {
    level = std::clamp(level, 0, 9);
    // Scanning from the top makes the highest quality for the level win: level 5 needs 100 − q in
    // 51–60, giving q = 49, while level 0 gives 100 and level 9 gives 9.
    for (int q = 100; q >= 0; --q)
        if ((100 - q) * 9 / 91 == level)
            return q;
    return -1;
}

bool isArchiveNameChar(char32_t c) {
    // Every accepted character, the CJK range included, lies in the BMP.
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_' || c == U'#'
           || c == U'-' || (c >= 0x4E00 && c <= 0x9FA5);
}
}  // namespace

QImage renderMapImage(const ImageDocument& doc, const MapSettings& settings, QString* error) {
    const auto fail = [&](const QString& message) {
        qCWarning(lcExport) << message;
        if (error)
            *error = message;
        return QImage();
    };
    if (doc.width <= 0 || doc.height <= 0)
        return fail(QStringLiteral("导出失败：图片尺寸无效（%1）").arg(doc.fileName));

    QImage base = doc.bitmap.isNull() ? loadImageNow(doc.src) : doc.bitmap;
    if (base.isNull())
        return fail(QStringLiteral("导出失败：无法读取图片 %1").arg(doc.fileName));

    const int strip = bannerStrip(settings, doc.width);
    QImage surface = newLargeImage(QSize(doc.width, doc.height + strip), QImage::Format_ARGB32_Premultiplied);
    if (surface.isNull())
        return fail(QStringLiteral("导出失败：内存不足，无法生成 %1").arg(doc.fileName));
    // Pixels from newLargeImage are undefined, so the banner strip and any uncovered area would
    // otherwise hold garbage.
    surface.fill(Qt::transparent);

    // Every picture the map needs is read up front, so drawing never waits on a load.
    QHash<QString, QImage> pictures;
    for (const Layer& layer : doc.overlays)
        if (layer.visible && layer.bitmap.isNull() && !pictures.contains(layer.src))
            pictures.insert(layer.src, loadImageNow(layer.src));
    if (settings.showHeader && settings.logoImage && !settings.logoImage->isEmpty())
        pictures.insert(*settings.logoImage, loadImageNow(*settings.logoImage));

    QPainter painter(&surface);
    // The map keeps picture coordinates; drawMap moves the banner back up by the strip, onto the
    // surface's top rows.
    painter.translate(0, strip);
    drawMap(painter, doc, base, settings, 1.0, [&pictures](const QString& ref) { return pictures.value(ref); });
    // Ending the painter finishes drawing before the surface is returned.
    painter.end();
    return surface;
}

QByteArray encodePng(QImage image, int level) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(qualityForLevel(level));
    // Straight alpha is what the file holds; converting here keeps a large map from being copied.
    if (image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
    if (!writer.write(image)) {
        qCWarning(lcExport) << "PNG encoding failed:" << writer.errorString();
        return {};
    }
    return bytes;
}

RenderedMap renderMapPng(const ImageDocument& doc, const MapSettings& settings) {
    RenderedMap result;
    QImage image = renderMapImage(doc, settings, &result.error);
    if (image.isNull())
        return result;
    result.png = encodePng(std::move(image));
    // An empty result here only comes from a failed write.
    if (result.png.isEmpty())
        result.error = QStringLiteral("导出失败：PNG 编码出错（%1）").arg(doc.fileName);
    return result;
}

QString exportFileName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // With dot > 0, a leading dot does not count: ".env" becomes ".env_车位图.png".
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    return stem + QStringLiteral("_车位图.png");
}

QString batchArchiveName(const QString& activityName) {
    QString name;
    // Collapses each run of other characters into one underscore: "A 1!!b" becomes "A_1_b".
    bool inRun = false;
    for (char32_t c : activityName.toUcs4()) {
        if (isArchiveNameChar(c)) {
            name += QChar(static_cast<char16_t>(c));  // every kept character is in the BMP
            inRun = false;
        } else if (!inRun) {
            name += QLatin1Char('_');
            inRun = true;
        }
    }
    // Cuts after collapsing; kept characters are single UTF-16 units, so this is 40 characters.
    name.truncate(40);
    // Only an empty event name gets here, since any character yields at least "_".
    if (name.isEmpty())
        name = QStringLiteral("车位图");
    return name + QStringLiteral("_车位图.zip");
}

}  // namespace tarmelo
