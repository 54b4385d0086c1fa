#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

// Writes a solid picture of the given size and format ("png", "jpg", "webp") into `dir` and
// returns its path.
inline QString writePicture(const QDir& dir, const QString& name, int width, int height,
                            QColor color = QColor(90, 90, 90)) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    const QString path = dir.filePath(name);
    picture.save(path);
    return path;
}
