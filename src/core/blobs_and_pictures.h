#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace tarmelo {

// Pictures are referenced by text: "blob:<uuid>" for bytes the user brought in (kept in memory
// until released), or a path among the application's assets ("/presets/Garage_ico.png").

QString makeBlob(QByteArray bytes);
void releaseBlob(const QString& ref);
// Puts bytes back under a handle released earlier, so records that name it read them again
// (undoing a removal brings the very same handle back).
void restoreBlob(const QString& ref, QByteArray bytes);
bool isBlob(const QString& ref);
// The bytes the blob handles hold, each shared copy counted once.
qint64 blobBytesHeld();

// The bytes behind a reference: a blob, a compiled-in asset, or a file in the "assets" folder
// beside the executable (large optional files). Safe to call from any thread.
std::optional<QByteArray> readSource(const QString& ref);

// The picture format that the bytes begin with ("png", "jpeg", "webp", "gif", "bmp"), or an empty
// string when they are no picture we read.
QByteArray pictureFormat(const QByteArray& bytes);

// The largest picture taken in. Far above any screenshot, and below the sizes at which Qt's own
// scaling has been seen to fail: no side longer than kMaxPictureSide, and no more than
// kMaxPictureBytes as a 32-bit image (16384 × 16384), the form the editor, the engines and the
// export all work on whatever the file's own pixel format.
inline constexpr int kMaxPictureSide = 32768;
inline constexpr qint64 kMaxPictureBytes = qint64(1) << 30;
bool withinPictureLimits(QSize size);

// Decodes a picture by its content (PNG, JPEG, WebP, …). A null image when the bytes are not a
// picture, are damaged, or make a picture past the limits above; the size the file announces
// is checked before any pixel is decoded.
QImage decodeImage(const QByteArray& bytes);

// The size a picture's header announces, read from its first bytes only; invalid when `head`
// is no picture we read or does not reach that far.
QSize announcedPictureSize(const QByteArray& head);

}  // namespace tarmelo
