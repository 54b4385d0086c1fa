#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace tarmelo {

// Registers every TTF/OTF under the folder (by default the bundled Oswald and Inter) with Qt's font
// database; a file that fails is logged and skipped. Needs a QGuiApplication. Returns how many
// files were registered.
int registerBundledFonts(const QString& folder = QStringLiteral(":/assets/fonts"));

// The interface's font families in order: Inter for Latin text, then a Simplified Chinese face
// named explicitly (left to itself, fontconfig may pick Japanese glyph forms for shared
// characters), then the system's sans-serif.
QStringList uiFontFamilies();

// The application font built from uiFontFamilies(), for QApplication::setFont.
QFont uiFont();

}  // namespace tarmelo
