/*
 * Turns the SVG outline icons into pixmaps and icons, and reads the bundled PNGs.
 * renderOutlinePixmap reads each SVG's text once, swaps in the colour and renders it at device
 * size. outlinePixmap keeps the results by name, colour, size and ratio, and spinnerFrame and
 * outlineIcon build on it. applicationIcon is decoded once through readBundledPng; headerLogo
 * prefers the reduced copy at a ratio of 1.
 */
#include "ui/icons.h"

#include "core/blobs_and_pictures.h"
#include "ui/small_copies.h"

#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace tarmelo {

QPixmap renderOutlinePixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    // A file that cannot be opened is stored as empty bytes, so it is not tried again.
    static QHash<QString, QByteArray> sources;
    auto it = sources.find(name);
    if (it == sources.end()) {
        QFile file(QStringLiteral(":/assets/icons/%1.svg").arg(name));
        it = sources.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    QByteArray svg = *it;
    // HexRgb gives "#rrggbb" with no alpha, so the colour's alpha is applied separately as
    // opacity.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    if (color.alpha() < 255)
        svg.replace("<svg ", QByteArray("<svg opacity=\"") + QByteArray::number(color.alphaF()) + "\" ");

    // Example: size 18 at a ratio of 1.5 gives a 27 × 27 device-pixel pixmap.
    const int device = qRound(size * devicePixelRatio);
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    // The ratio is set only after drawing, so the SVG fills all the device pixels, and the pixmap
    // then reports its size in logical units (18 in the example).
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QPixmap outlinePixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    // Buttons ask for the same few icons again and again (three modes each, the spinner on every
    // frame); a drawn one is kept. Never freed: pixmaps must not outlive the application object.
    static auto* const drawn = new QCache<QString, QPixmap>(512);
    // The key holds the full 64-bit colour and the ratio to 17 significant digits, so nearly equal
    // ratios or alphas never share a pixmap.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(name, QString::number(quint64(color.rgba64()), 16), QString::number(size),
                                 QString::number(devicePixelRatio, 'g', 17));
    if (const QPixmap* kept = drawn->object(key))
        return *kept;
    const QPixmap pixmap = renderOutlinePixmap(name, color, size, devicePixelRatio);
    // The cache owns the heap copy; each insert costs 1, so up to 512 pixmaps are kept.
    drawn->insert(key, new QPixmap(pixmap));
    return pixmap;
}

QPixmap spinnerFrame(const QColor& color, int size, qreal devicePixelRatio, qreal angle) {
    const QPixmap arc = outlinePixmap(QStringLiteral("loader"), color, size, devicePixelRatio);
    QPixmap turned(arc.size());
    turned.setDevicePixelRatio(devicePixelRatio);
    turned.fill(Qt::transparent);
    QPainter p(&turned);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A painter on a pixmap with a device pixel ratio works in logical units, so the turn is about
    // the centre at size / 2.
    const qreal half = size / 2.0;
    p.translate(half, half);
    p.rotate(angle);
    p.drawPixmap(QPointF(-half, -half), arc);
    return turned;
}

QIcon outlineIcon(const QString& name, const QColor& color, int size) {
    // Without a QGuiApplication a ratio of 1 is used.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    QIcon icon;
    icon.addPixmap(outlinePixmap(name, color, size, dpr), QIcon::Normal);
    icon.addPixmap(outlinePixmap(name, color, size, dpr), QIcon::Active);
    QColor dim = color;
    // Example: a fully opaque colour is drawn at alpha 0.4 for the disabled mode.
    dim.setAlphaF(color.alphaF() * 0.4);
    icon.addPixmap(outlinePixmap(name, dim, size, dpr), QIcon::Disabled);
    return icon;
}

QIcon applicationIcon() {
    // Never freed: its pixmaps must not outlive the application object, which a static would.
    static const QIcon* const icon = [] {
        auto* made = new QIcon;
        QFile file(QStringLiteral(":/assets/icon.png"));
        const QImage image = readBundledPng(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        // If the file is missing or the PNG cannot be read, the icon stays empty.
        if (!image.isNull())
            made->addPixmap(QPixmap::fromImage(image));
        return made;
    }();
    return *icon;
}

QPixmap headerLogo() {
    // The build's reduced copy holds the very pixels the icon gives at one device pixel per point,
    // without decoding the large picture on every start.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    // The copy is used only at a ratio of 1 or less; at higher ratios, or if the copy cannot be
    // read, the icon is scaled instead.
    if (!(dpr > 1.0)) {
        const QImage copy =
            squareFromCopy(readSource(QLatin1String(kHeaderLogoFile)).value_or(QByteArray()), kHeaderLogo, 0);
        if (!copy.isNull())
            return QPixmap::fromImage(copy);
    }
    return applicationIcon().pixmap(kHeaderLogo, kHeaderLogo);
}

QImage readBundledPng(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // With format detection off, only the PNG handler is tried; bytes it cannot read give a null
    // image.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace tarmelo
