// Draws the layers panel's strip of preset icons from the presets' own pictures, as the panel
// would at one device pixel per point, and writes them as one raw file (ui/small_copies.h).
//   render_preset_strip <folder holding presets/…png> <output file>

#include "tool_files.h"
#include "ui/small_copies.h"
#include "workspace/icon_presets.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_preset_strip <presets folder> <output file>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QByteArray out;
    for (const tarmelo::IconPreset& preset : tarmelo::iconPresets()) {
        const QImage picture = readPng("render_preset_strip", folder + QLatin1Char('/') + preset.file, preset.file);
        if (picture.isNull())
            return 1;
        for (const qreal opacity : tarmelo::kPresetStripOpacity) {
            out += tarmelo::copyOfSquare(tarmelo::drawPresetStripIcon(picture, tarmelo::kPresetStripIcon, opacity));
        }
    }
    return writeWhole("render_preset_strip", QString::fromLocal8Bit(argv[2]), out) ? 0 : 1;
}
