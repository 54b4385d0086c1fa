#include "host/fonts.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QResource>

namespace tarmelo {

namespace {
Q_LOGGING_CATEGORY(lcFonts, "tarmelo.host.fonts")

// A font stored uncompressed among the program's resources is handed over where it lies: Qt keeps
// the bytes for its font engines, so neither registering nor opening a face copies the file. Any
// other file is read.
QByteArray fontBytes(const QString& path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data())
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

int registerBundledFonts(const QString& folder) {
    int registered = 0;
    QDirIterator it(folder, {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFontDatabase::addApplicationFontFromData(fontBytes(path)) < 0)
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
