#pragma once

// Screenshots drawn in code for the recognition tests and benchmarks.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRandomGenerator>

namespace tarmelo::testing {

// The yard's corners as shares of the picture: an irregular hexagon around the centre.
inline QPolygonF yardOutline(int width, int height) {
    const QPointF corners[] = {{0.30, 0.25}, {0.62, 0.22}, {0.75, 0.45}, {0.68, 0.75}, {0.35, 0.78}, {0.24, 0.50}};
    QPolygonF outline;
    for (const QPointF& c : corners)
        outline << QPointF(c.x() * width, c.y() * height);
    return outline;
}

// Grass-like noise: high local variance everywhere.
inline QImage texturedBackground(int width, int height, quint32 seed = 7) {
    QImage picture(width, height, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(rng.bounded(90u));
            line[x] = qRgb(40 + n / 2, 70 + n, 30 + n / 3);
        }
    }
    return picture;
}

// A cargo-yard screenshot: textured ground with a smooth grey yard polygon, optionally with a
// row of parking slots painted on the yard.
inline QImage yardScreenshot(int width, int height, bool withSlots = false) {
    QImage picture = texturedBackground(width, height);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPolygonF yard = yardOutline(width, height);
    QLinearGradient asphalt(0, 0.2 * height, 0, 0.8 * height);
    asphalt.setColorAt(0, QColor(104, 104, 106));
    asphalt.setColorAt(1, QColor(118, 118, 120));
    painter.setPen(Qt::NoPen);
    painter.setBrush(asphalt);
    painter.drawPolygon(yard);
    if (withSlots) {
        painter.setPen(QPen(QColor(172, 170, 160), std::max(2.0, 0.002 * width)));
        painter.setBrush(Qt::NoBrush);
        const double slotWidth = 0.04 * width;
        for (int i = 0; i < 6; ++i)
            painter.drawRect(QRectF(0.36 * width + i * slotWidth, 0.30 * height, slotWidth, 0.12 * height));
    }
    return picture;
}

// A solid rectangle of `inside` on a plain ground of `outside`.
inline QImage plainRegion(int width, int height, const QRect& region, QColor inside,
                          QColor outside = QColor(20, 60, 160)) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(outside);
    QPainter painter(&picture);
    painter.fillRect(region, inside);
    return picture;
}

}  // namespace tarmelo::testing
