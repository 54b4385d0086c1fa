#pragma once

// Cargo yards with painted parking bays, drawn in code for the box recognition's tests: textured
// asphalt, a row of eight empty bays, a second row with trucks in some bays, paint of a given
// colour, rows turned by a given angle.

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tarmelo::testing {

struct YardStyle {
    int width = 1280;
    int height = 720;
    QColor paint = QColor(232, 232, 226);
    double angle = 0;          // degrees, each row turned about its centre
    double bayShare = 0.0375;  // a bay's width as a share of the picture's width
    quint32 seed = 11;
};

struct PaintedYard {
    QImage picture;
    QList<QPolygonF> emptyRow;  // the row of eight empty bays, left to right: the asphalt inside the paint
    QRectF emptyRowBox;         // a box around that row
    QRectF bareBox;             // a box over asphalt alone
};

inline QColor fadedPaint() { return QColor(142, 144, 140); }
inline QColor yellowPaint() { return QColor(214, 182, 52); }

// `count` bays side by side, `w` wide and `depth` deep, centred on `centre` and turned by `angle`;
// each shrunk by `inset` on every side.
inline QList<QPolygonF> bayRow(QPointF centre, int count, double w, double depth, double angle, double inset = 0) {
    QTransform turn;
    turn.translate(centre.x(), centre.y());
    turn.rotate(angle);
    QList<QPolygonF> bays;
    for (int i = 0; i < count; ++i) {
        const double x = (i - count / 2.0) * w;
        bays << turn.map(QPolygonF(QRectF(x, -depth / 2, w, depth).adjusted(inset, inset, -inset, -inset)));
    }
    return bays;
}

inline PaintedYard paintedYard(const YardStyle& style) {
    const int W = style.width;
    const int H = style.height;
    PaintedYard yard;
    yard.picture = QImage(W, H, QImage::Format_RGB32);

    // Asphalt: a slow gradient and fine grain.
    QRandomGenerator rng(style.seed);
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(yard.picture.scanLine(y));
        for (int x = 0; x < W; ++x) {
            const int base = 94 + (8 * x) / W + (6 * y) / H;
            const int grain = int(rng.bounded(19u)) - 9;
            line[x] = qRgb(base + grain, base + 2 + grain, base + 5 + grain);
        }
    }

    QPainter p(&yard.picture);
    p.setRenderHint(QPainter::Antialiasing);
    // A few faint stains on the open asphalt.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        p.setBrush(QColor(80, 82, 86, 60));
        p.drawEllipse(QPointF(rng.bounded(W), (0.85 + 0.1 * rng.generateDouble()) * H), 0.02 * W, 0.01 * H);
    }

    const double w = style.bayShare * W;
    const double depth = 2.2 * w;
    const double lineWidth = std::max(2.0, 0.002 * W);
    const QList<QPolygonF> paintedRow = bayRow(QPointF(0.40 * W, 0.30 * H), 8, w, depth, style.angle);
    yard.emptyRow = bayRow(QPointF(0.40 * W, 0.30 * H), 8, w, depth, style.angle, lineWidth / 2);
    const QList<QPolygonF> truckRow = bayRow(QPointF(0.50 * W, 0.66 * H), 10, 1.1 * w, depth, -style.angle);

    // Trucks in some bays of the second row: a body and a cab, inside the paint.
    for (int i : {2, 5, 6}) {
        const QRectF bay = truckRow[i].boundingRect();
        const QPointF c = bay.center();
        QTransform turn;
        turn.translate(c.x(), c.y());
        turn.rotate(-style.angle);
        p.setBrush(QColor(46, 58, 96));
        p.drawPolygon(turn.map(QPolygonF(QRectF(-0.35 * w, -0.42 * depth, 0.7 * w, 0.6 * depth))));
        p.setBrush(QColor(180, 40, 36));
        p.drawPolygon(turn.map(QPolygonF(QRectF(-0.33 * w, 0.22 * depth, 0.66 * w, 0.2 * depth))));
    }

    p.setPen(QPen(style.paint, lineWidth));
    p.setBrush(Qt::NoBrush);
    for (const QPolygonF& bay : paintedRow + truckRow)
        p.drawPolygon(bay);

    QRectF around;
    for (const QPolygonF& bay : paintedRow)
        around |= bay.boundingRect();
    const double margin = 0.15 * w;
    yard.emptyRowBox = around.adjusted(-margin, -margin, margin, margin);
    yard.bareBox = QRectF(0.74 * W, 0.05 * H, 0.2 * W, 0.16 * H);
    return yard;
}

// Pixels inside a polygon, rasterised at the picture's size.
inline QImage coverage(const QPolygonF& polygon, QSize size) {
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter p(&mask);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(polygon);
    return mask;
}

inline double overlapOverUnion(const QImage& a, const QImage& b) {
    qint64 both = 0;
    qint64 either = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* la = a.constScanLine(y);
        const uchar* lb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            both += la[x] && lb[x];
            either += la[x] || lb[x];
        }
    }
    return either ? double(both) / double(either) : 0;
}

}  // namespace tarmelo::testing
