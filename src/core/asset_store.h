#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace tarmelo {

struct Asset {
    QByteArray bytes;
    QString contentType;  // "text/html", "image/png", …; "application/octet-stream" when unknown
    QString key;          // the entry that answered, e.g. "/index.html" for a fallback
};

// The lookup key for a requested path: one trailing "/" removed, percent escapes decoded (UTF-8,
// bad sequences become U+FFFD), "" meaning "index.html", "/" and "\" both separating segments,
// empty and "." segments dropped. ".." segments stay, so such a key matches no entry.
QString assetKey(const QString& path);

// The content type for a key, told by its file name extension.
QString assetContentType(QStringView key);

// Serves the application's files by path. Looks in the compiled-in resources first, then in an
// optional folder on disk (large optional files such as AI models). An unknown path yields the
// start page; nothing is returned only when even "/index.html" is missing.
class AssetStore {
public:
    explicit AssetStore(QString resourceRoot, QString diskRoot = {});

    std::optional<Asset> get(const QString& path) const;
    // The one entry at `path` (under the same key rules), without any fallback.
    std::optional<QByteArray> file(const QString& path) const { return read(assetKey(path)); }

private:
    std::optional<QByteArray> read(const QString& key) const;

    QString resourceRoot_;
    QString diskRoot_;
};

// The Qt resource folder that holds the compiled-in assets.
inline constexpr char kAssetRoot[] = ":/assets";

// The program's store: ":/assets", then the "assets" folder beside the executable.
AssetStore programAssets();
std::optional<Asset> getAsset(const QString& path);

}  // namespace tarmelo
