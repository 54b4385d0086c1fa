#pragma once

// What the build-time tools share.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QString>

#include <cstdio>

// Writes `bytes` to `path`, making its folder, whole or not at all: the build may run a tool for
// two targets at once. A failure is reported on stderr under the tool's name.
inline bool writeWhole(const char* tool, const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly)
        || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, qPrintable(path));
        return false;
    }
    return true;
}

// The PNG at `path`, read as the program reads its bundled pictures (PNG only, no sniffing); a
// null image, reported on stderr under the tool's name as `name`, when it cannot be read.
inline QImage readPng(const char* tool, const QString& path, const QString& name) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage picture = reader.read();
    if (picture.isNull())
        std::fprintf(stderr, "%s: cannot read %s\n", tool, qPrintable(name));
    return picture;
}
