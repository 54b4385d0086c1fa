#include "host/fonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QLoggingCategory>

namespace tarmelo {

namespace {
Q_LOGGING_CATEGORY(lcFonts, "tarmelo.host.fonts")
}

int registerBundledFonts(const QString& folder) {
    int registered = 0;
    QDirIterator it(folder, {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFontDatabase::addApplicationFont(path) < 0)
            qCWarning(lcFonts) << "cannot register font" << path;
        else
            ++registered;
    }
    if (registered == 0)
        qCWarning(lcFonts) << "no bundled fonts under" << folder << "- using the system's fonts";
    return registered;
}

QStringList uiFontFamilies() {
    return {QStringLiteral("Inter"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
            QStringLiteral("sans-serif")};
}

QFont uiFont() {
    QFont font;
    font.setFamilies(uiFontFamilies());
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace tarmelo
