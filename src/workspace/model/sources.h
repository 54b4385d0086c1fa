#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarmelo {

// Pictures are referenced by text: "blob:<uuid>" for bytes the user brought in (kept in memory
// until released), or a path among the application's assets ("/presets/Garage_ico.png").

// The Qt resource folder that holds the compiled-in assets.
inline constexpr char kAssetRoot[] = ":/assets";

QString makeBlob(QByteArray bytes);
void releaseBlob(const QString& ref);
bool isBlob(const QString& ref);

// The bytes behind a reference: a blob, a compiled-in asset, or a file in the "assets" folder
// beside the executable (large optional files). Safe to call from any thread.
std::optional<QByteArray> readSource(const QString& ref);

}  // namespace tarmelo
