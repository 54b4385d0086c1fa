// Reduces the application icon to the header's logo as the program's QIcon would at one device
// pixel per point, and writes it as a raw copy (ui/small_copies.h).
//   render_header_logo <icon.png> <output file>

#include "tool_files.h"
#include "ui/small_copies.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_header_logo <icon.png> <output file>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);  // pixmaps need one; run on the offscreen platform
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QImage picture = readPng("render_header_logo", path, path);
    if (picture.isNull())
        return 1;
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(picture));
    const QPixmap logo = icon.pixmap(QSize(tarmelo::kHeaderLogo, tarmelo::kHeaderLogo), 1.0);
    if (logo.size() != QSize(tarmelo::kHeaderLogo, tarmelo::kHeaderLogo)) {
        std::fprintf(stderr, "render_header_logo: the icon is not square\n");
        return 1;
    }
    return writeWhole("render_header_logo", QString::fromLocal8Bit(argv[2]), tarmelo::copyOfSquare(logo.toImage())) ? 0
                                                                                                                    : 1;
}
