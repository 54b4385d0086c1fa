/*
 * Resolves request paths to application files: assetKey turns a path into a key, and get tries
 * that key and three fallbacks through read, which refuses keys with ".." segments or NUL and
 * looks under the resource root, then the disk root. The content type comes from the candidate
 * that answered. programAssets pairs ":/assets" with the executable's "assets" folder.
 */
#include "core/asset_store.h"

#include "core/blobs_and_pictures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

namespace tarmelo {

namespace {

Q_LOGGING_CATEGORY(lcAssets, "tarmelo.host.assets")

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits stays as it is.
QByteArray percentDecode(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Needs two bytes after the "%": "a%2Fb" becomes "a/b", while "%zz" and a trailing "%4"
        // stay; a decoded "%2E%2E" becomes a ".." segment that read() refuses.
        if (in[i] == '%' && i + 2 < in.size()) {
            const int hi = hexValue(in[i + 1]);
            const int lo = hexValue(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(in[i]);
    }
    return out;
}

// A key that could leave the store's folder, or that no file system would take, matches nothing.
bool isServable(const QString& key) {
    // Only whole ".." segments count, so "..foo" passes; assetKey has already turned backslashes
    // into slashes.
    return !key.split(QLatin1Char('/')).contains(QStringLiteral("..")) && !key.contains(QChar(0));
}

}  // namespace

QString assetKey(const QString& path) {
    // Only one trailing slash goes; later empty segments are dropped, so "a//" still ends as "/a",
    // and "" or "/" become "/index.html".
    const QStringView trimmed = path.endsWith(QLatin1Char('/')) ? QStringView(path).chopped(1) : QStringView(path);
    QString decoded = QString::fromUtf8(percentDecode(trimmed.toUtf8()));
    if (decoded.isEmpty())
        decoded = QStringLiteral("index.html");

    decoded.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList segments;
    for (const QString& part : decoded.split(QLatin1Char('/'))) {
        if (!part.isEmpty() && part != QLatin1String("."))
            segments.append(part);
    }
    // Always begins with one "/", which read() appends straight to a root folder; "docs/./a%20b/"
    // gives "/docs/a b".
    return QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

QString assetContentType(QStringView key) {
    static const QHash<QString, QString> types = {
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("htm"), QStringLiteral("text/html")},
        {QStringLiteral("js"), QStringLiteral("text/javascript")},
        {QStringLiteral("mjs"), QStringLiteral("text/javascript")},
        {QStringLiteral("css"), QStringLiteral("text/css")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("ico"), QStringLiteral("image/x-icon")},
        {QStringLiteral("ttf"), QStringLiteral("font/ttf")},
        {QStringLiteral("otf"), QStringLiteral("font/otf")},
        {QStringLiteral("woff"), QStringLiteral("font/woff")},
        {QStringLiteral("woff2"), QStringLiteral("font/woff2")},
        {QStringLiteral("wasm"), QStringLiteral("application/wasm")},
    };
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    // The dot must follow the last slash, so "/v1.2/readme" has no extension; the extension is
    // lowercased, so "/img/Logo.PNG" is image/png.
    const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
    if (dot > slash && dot + 1 < key.size())
        return types.value(key.mid(dot + 1).toString().toLower(), QStringLiteral("application/octet-stream"));
    return QStringLiteral("application/octet-stream");
}

AssetStore::AssetStore(QString resourceRoot, QString diskRoot)
    : resourceRoot_(std::move(resourceRoot)), diskRoot_(std::move(diskRoot)) {}

std::optional<QByteArray> AssetStore::read(const QString& key) const {
    if (!isServable(key))
        return std::nullopt;
    auto readFile = [](const QString& path) -> std::optional<QByteArray> {
        // A missing path or a folder is not found without a warning; only an existing file that
        // won't open is logged.
        if (!QFileInfo(path).isFile())
            return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcAssets) << "cannot read" << path << file.errorString();
            return std::nullopt;
        }
        return file.readAll();
    };
    // Resources win, so a disk file with the same key never replaces a compiled-in one.
    if (auto bytes = readFile(resourceRoot_ + key))
        return bytes;
    // Colons would name drives or streams on Windows; no asset has one.
    if (!diskRoot_.isEmpty() && !key.contains(QLatin1Char(':')))
        return readFile(diskRoot_ + key);
    return std::nullopt;
}

std::optional<Asset> AssetStore::get(const QString& path) const {
    const QString key = assetKey(path);
    const QString base = key == QLatin1String("/") ? QString() : key;
    // "/docs" tries "/docs", "/docs.html", "/docs/index.html", then the start page; for "/" the
    // empty base avoids "//index.html".
    for (const QString& candidate :
         {key, key + QStringLiteral(".html"), base + QStringLiteral("/index.html"), QStringLiteral("/index.html")}) {
        if (auto bytes = read(candidate))
            return Asset{std::move(*bytes), assetContentType(candidate), candidate};
    }
    qCWarning(lcAssets) << "not found:" << path << "(and no start page)";
    return std::nullopt;
}

AssetStore programAssets() {
    // Without an application instance there is no executable folder to ask, so only resources are
    // searched.
    const QString diskRoot =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() + QStringLiteral("/assets") : QString();
    return AssetStore(QLatin1String(kAssetRoot), diskRoot);
}

// Builds a new store for each lookup.
std::optional<Asset> getAsset(const QString& path) { return programAssets().get(path); }

}  // namespace tarmelo
