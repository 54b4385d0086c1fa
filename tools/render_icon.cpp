// Renders the application icon from its SVG: icon.png (256 px) for the asset store, icon.ico
// with every size Windows asks for (16 to 256 px) for the executable's resources, and
// icon-<size>.png at the sizes of the desktop's hicolor theme for the Linux package.
//   render_icon <icon.svg> <output folder>

#include "tool_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

QByteArray renderPng(QSvgRenderer& svg, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

void appendLe16(QByteArray& out, quint16 v) {
    const quint16 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void appendLe32(QByteArray& out, quint32 v) {
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

// An ICO file whose entries are PNGs (accepted since Windows Vista).
QByteArray makeIco(const QList<std::pair<int, QByteArray>>& pngs) {
    QByteArray out;
    appendLe16(out, 0);
    appendLe16(out, 1);
    appendLe16(out, quint16(pngs.size()));
    quint32 offset = 6 + 16 * quint32(pngs.size());
    for (const auto& [size, png] : pngs) {
        out.append(char(size >= 256 ? 0 : size));  // 0 means 256
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(0));  // no palette
        out.append(char(0));
        appendLe16(out, 1);   // colour planes
        appendLe16(out, 32);  // bits per pixel
        appendLe32(out, quint32(png.size()));
        appendLe32(out, offset);
        offset += quint32(png.size());
    }
    for (const auto& entry : pngs)
        out.append(entry.second);
    return out;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_icon <icon.svg> <output folder>\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "render_icon: %s is not a valid SVG\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QList<std::pair<int, QByteArray>> ico;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QByteArray png = renderPng(svg, size);
        if (!writeWhole("render_icon", out.filePath(QStringLiteral("icon-%1.png").arg(size)), png))
            return 1;
        if (size == 256 && !writeWhole("render_icon", out.filePath(QStringLiteral("icon.png")), png))
            return 1;
        if (size != 22 && size != 128 && size != 512)
            ico.append({size, png});
    }
    return writeWhole("render_icon", out.filePath(QStringLiteral("icon.ico")), makeIco(ico)) ? 0 : 1;
}
