#pragma once

// Small pieces several benchmarks share.

#include <QColor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>

namespace tarmelo::bench {

// Runs `operation` (which calls its argument when done) and waits on the event loop.
template <typename Op>
void runToEnd(Op operation) {
    QEventLoop loop;
    operation([&loop] { loop.quit(); });
    loop.exec();
}

// `count` 4K PNG screenshots in `dir` (one picture, copied): shapes and noise, so they compress like
// real screenshots rather than solid colour.
inline QStringList writeNoisyScreenshots(const QDir& dir, int count) {
    QImage picture(3840, 2160, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int n = int(rng->bounded(24));
            line[x] = qRgb(60 + n + x / 64, 90 + n, 60 + n + y / 64);
        }
    }
    QPainter(&picture).fillRect(800, 500, 2000, 1000, QColor(128, 128, 128));
    const QString first = dir.filePath(QStringLiteral("shot0.png"));
    picture.save(first);
    QStringList files{first};
    for (int i = 1; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("shot%1.png").arg(i));
        QFile::copy(first, path);
        files << path;
    }
    return files;
}

}  // namespace tarmelo::bench
