// Draws the layers panel's strip of preset icons from the presets' own pictures, as the panel
// would at one device pixel per point, and writes them as one raw file (ui/small_copies.h).
//   render_preset_strip <folder holding presets/…png> <output file>

#include "tool_files.h"
#include "ui/small_copies.h"
#include "workspace/icon_presets.h"

#include <QImageReader>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_preset_strip <presets folder> <output file>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QByteArray out;
    for (const tarmelo::IconPreset& preset : tarmelo::iconPresets()) {
        // Read as the program reads its bundled pictures: PNG only, no sniffing.
        QImageReader reader(folder + QLatin1Char('/') + preset.file, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            std::fprintf(stderr, "render_preset_strip: cannot read %s\n", qPrintable(preset.file));
            return 1;
        }
        for (const qreal opacity : tarmelo::kPresetStripOpacity) {
            out += tarmelo::copyOfSquare(tarmelo::drawPresetStripIcon(picture, tarmelo::kPresetStripIcon, opacity));
        }
    }
    return writeWhole("render_preset_strip", QString::fromLocal8Bit(argv[2]), out) ? 0 : 1;
}
