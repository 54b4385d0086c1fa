#pragma once

// Whole cargo yards drawn from a seed, with the truth about every bay, for the box recognition's
// tests and benchmark: rows of painted bays in back-to-back pairs, bays of several widths, trucks
// of several colours and sizes parked in some bays, rows of faded paint, yards turned up to ±35°,
// sometimes two yards side by side, a lighting gradient over the picture; 1280 × 720 to
// 3840 × 2160.

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tarmelo::testing {

struct YardBay {
    QPolygonF inside;  // the asphalt inside the paint
    bool occupied = false;
    bool openEnded = false;  // painted on three sides, open towards the lane
    int row = 0;
    int index = 0;  // along its row, left to right in the yard's own frame
};

struct YardRow {
    QList<int> bays;  // into GeneratedYard::bays, in order
    QRectF box;       // a box around this row alone
    int yard = 0;
};

struct GeneratedYard {
    QImage picture;
    QList<YardBay> bays;
    QList<YardRow> rows;
    QList<QRectF> yardBoxes;  // a box around each yard's bays
};

struct YardOptions {
    bool trucks = true;
    bool allowTwoYards = true;
    bool allowFaded = true;
    double maxAngle = 35;
    // The share of rows painted on three sides only (the separators and the back line), open
    // towards the lane, as in most of the game's yards. Drawn from a generator of its own, so that
    // a yard differs from the closed one of the same seed in the paint at the lanes alone.
    double openEnded = 0;
};

inline GeneratedYard generatedYard(quint32 seed, const YardOptions& options = {}) {
    QRandomGenerator rng(seed);
    QRandomGenerator openRng(seed ^ 0x5eedu);
    const auto uniform = [&rng](double a, double b) { return a + (b - a) * rng.generateDouble(); };
    static const QSize sizes[] = {{1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    const QSize size = sizes[rng.bounded(4)];
    const int W = size.width();
    const int H = size.height();
    GeneratedYard out;
    out.picture = QImage(size, QImage::Format_RGB32);

    // Asphalt with grain; the light is added over everything at the end.
    const int tone = 88 + int(rng.bounded(20u));
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.picture.scanLine(y));
        for (int x = 0; x < W; ++x) {
            const int grain = int(rng.bounded(17u)) - 8;
            line[x] = qRgb(tone + grain, tone + 2 + grain, tone + 5 + grain);
        }
    }
    QPainter p(&out.picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 8; ++i) {
        p.setBrush(QColor(tone - 14, tone - 12, tone - 9, 70));
        p.drawEllipse(QPointF(rng.bounded(W), rng.bounded(H)), uniform(0.01, 0.04) * W, uniform(0.01, 0.03) * H);
    }

    const int yards = options.allowTwoYards && rng.bounded(3u) == 0 ? 2 : 1;
    static const QColor truckColours[] = {{46, 58, 96},   {180, 40, 36}, {226, 226, 220}, {30, 30, 34},
                                          {214, 150, 40}, {60, 120, 70}, {150, 156, 164}, {120, 60, 130}};
    for (int yard = 0; yard < yards; ++yard) {
        // The yard's own frame: rows along x, pairs of rows back to back, lanes between pairs.
        const double left = yard * W / double(yards);
        const double areaW = W / double(yards);
        const double angle = uniform(-options.maxAngle, options.maxAngle);
        const double depthRatio = uniform(1.9, 2.4);
        int pairs = 1 + int(rng.bounded(2u));
        int perRow = 5 + int(rng.bounded(6u));
        const double laneRatio = uniform(0.9, 1.4);  // of a bay's depth
        const double shrink = uniform(0.8, 1.0);
        // The largest bay width that keeps the turned yard inside its part of the picture; bays
        // stay at least as wide as a screenshot shows them, with fewer of them where needed.
        const double rad = angle * M_PI / 180;
        const double leastW = std::max(44.0, 0.028 * W);
        double w = 0;
        for (;;) {
            const double unitW = perRow;                                              // in bay widths
            const double unitH = depthRatio * (2 * pairs + laneRatio * (pairs - 1));  // likewise
            const double fitW = 0.86 * areaW / (unitW * std::abs(std::cos(rad)) + unitH * std::abs(std::sin(rad)));
            const double fitH = 0.86 * H / (unitW * std::abs(std::sin(rad)) + unitH * std::abs(std::cos(rad)));
            w = std::min({fitW, fitH, 0.05 * W});
            if (w * shrink >= leastW || (pairs == 1 && perRow == 4))
                break;
            if (pairs > 1)
                --pairs;
            else
                --perRow;
        }
        w = std::max(std::min(w, leastW), w * shrink);
        const double unitH = depthRatio * (2 * pairs + laneRatio * (pairs - 1));
        const double depth = depthRatio * w;
        const double lineWidth = std::max(2.0, w * uniform(0.05, 0.08));
        const QPointF centre(left + areaW / 2 + uniform(-0.03, 0.03) * areaW, H / 2.0 + uniform(-0.03, 0.03) * H);
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(angle);

        QRectF yardBox;
        const double totalH = unitH * w;
        int rowInYard = 0;
        for (int pair = 0; pair < pairs; ++pair) {
            for (int half = 0; half < 2; ++half, ++rowInYard) {
                const double top = -totalH / 2 + pair * (2 + laneRatio) * depth + half * depth;
                const bool faded = options.allowFaded && rng.bounded(6u) == 0;
                const bool open = options.openEnded > 0 && openRng.generateDouble() < options.openEnded;
                const QColor paint = faded                  ? QColor(tone + 40, tone + 42, tone + 40)
                                     : rng.bounded(3u) == 0 ? QColor(214, 182, 52)
                                                            : QColor(232, 232, 226);
                YardRow row;
                row.yard = yard;
                QList<QPolygonF> outlines;
                for (int i = 0; i < perRow; ++i) {
                    const QRectF cell(-perRow * w / 2 + i * w, top, w, depth);
                    const double in = lineWidth / 2;
                    YardBay bay;
                    // The upper row of a pair opens upwards, the lower one downwards: the
                    // lanes lie there.
                    const double top_ = open && half == 0 ? 0 : in;
                    const double bottom = open && half == 1 ? 0 : in;
                    bay.inside = turn.map(QPolygonF(cell.adjusted(in, top_, -in, -bottom)));
                    bay.openEnded = open;
                    bay.row = int(out.rows.size());
                    bay.index = i;
                    bay.occupied = options.trucks && rng.bounded(100u) < 25;
                    outlines << turn.map(QPolygonF(cell));
                    if (bay.occupied) {
                        // A trailer and a cab, inside the paint, the cab at the lane's side.
                        const double tw = uniform(0.55, 0.75) * w;
                        const double tl = uniform(0.7, 0.88) * depth;
                        const double cab = uniform(0.18, 0.24) * tl;
                        const double x = cell.center().x() - tw / 2;
                        const double y0 = cell.center().y() - tl / 2;
                        const bool cabDown = half == 1;
                        p.setBrush(truckColours[rng.bounded(8u)]);
                        p.drawPolygon(
                            turn.map(QPolygonF(QRectF(x, cabDown ? y0 : y0 + cab + 0.02 * tl, tw, tl - cab))));
                        p.setBrush(truckColours[rng.bounded(8u)]);
                        p.drawPolygon(
                            turn.map(QPolygonF(QRectF(x + 0.04 * tw, cabDown ? y0 + tl - cab : y0, 0.92 * tw, cab))));
                    }
                    row.bays.append(int(out.bays.size()));
                    out.bays.append(bay);
                }
                p.setPen(QPen(paint, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
                p.setBrush(Qt::NoBrush);
                for (const QPolygonF& o : outlines) {
                    if (!open) {
                        p.drawPolygon(o);
                        continue;
                    }
                    // o runs top-left, top-right, bottom-right, bottom-left in the yard's
                    // frame: both separators and the back line, not the lane's side.
                    const QPointF back0 = half == 0 ? o[3] : o[0];
                    const QPointF back1 = half == 0 ? o[2] : o[1];
                    p.drawLine(o[0], o[3]);
                    p.drawLine(o[1], o[2]);
                    p.drawLine(back0, back1);
                }
                p.setPen(Qt::NoPen);
                QRectF around;
                for (const QPolygonF& o : outlines)
                    around |= o.boundingRect();
                row.box = around.adjusted(-0.15 * w, -0.15 * w, 0.15 * w, 0.15 * w);
                yardBox |= around;
                out.rows.append(row);
            }
        }
        out.yardBoxes.append(yardBox.adjusted(-0.3 * w, -0.3 * w, 0.3 * w, 0.3 * w).intersected(QRectF(0, 0, W, H)));
    }
    p.end();

    // Light falling across the yard: up to a fifth brighter on one side than the other.
    const double lightAngle = uniform(0, 2 * M_PI);
    const double strength = uniform(0.08, 0.2);
    const double lx = std::cos(lightAngle) / W;
    const double ly = std::sin(lightAngle) / H;
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.picture.scanLine(y));
        for (int x = 0; x < W; ++x) {
            const double f = 1 + strength * ((x - W / 2.0) * lx + (y - H / 2.0) * ly);
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(int(qRed(c) * f), 0, 255), std::clamp(int(qGreen(c) * f), 0, 255),
                           std::clamp(int(qBlue(c) * f), 0, 255));
        }
    }
    for (YardRow& r : out.rows)
        r.box = r.box.intersected(QRectF(0, 0, W, H));
    return out;
}

// Overlap over union of two polygons, rasterised at one pixel over their joint bounding box.
inline double polygonIoU(const QPolygonF& a, const QPolygonF& b) {
    const QRectF joint = a.boundingRect() | b.boundingRect();
    if (!a.boundingRect().intersects(b.boundingRect()))
        return 0;
    const QSize size(int(std::ceil(joint.width())) + 2, int(std::ceil(joint.height())) + 2);
    const auto raster = [&](const QPolygonF& poly) {
        QImage m(size, QImage::Format_Grayscale8);
        m.fill(0);
        QPainter p(&m);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.translate(-joint.topLeft() + QPointF(1, 1));
        p.drawPolygon(poly);
        return m;
    };
    const QImage ma = raster(a);
    const QImage mb = raster(b);
    qint64 both = 0;
    qint64 either = 0;
    for (int y = 0; y < size.height(); ++y) {
        const uchar* la = ma.constScanLine(y);
        const uchar* lb = mb.constScanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            both += la[x] > 127 && lb[x] > 127;
            either += la[x] > 127 || lb[x] > 127;
        }
    }
    return either ? double(both) / double(either) : 0;
}

// How a box's result compares with the truth: each found slot matched to the bay it overlaps
// most.
struct YardScore {
    int emptyBays = 0;  // empty bays whose centre lies in the box (of one row, when asked)
    int emptyFound = 0;
    int occupiedBays = 0;
    int occupiedFound = 0;
    int extras = 0;     // slots that match no bay, or a bay already matched
    int yardSized = 0;  // slots larger than three of the largest bays
    int rows = 0;       // rows with two or more matched slots
    int rowsInOrder = 0;
    double worstEmptyIoU = 1;
    double worstOccupiedIoU = 1;
};

template <typename PolygonList>
YardScore scoreBox(const GeneratedYard& yard, const QRectF& box, const PolygonList& found, int onlyRow = -1,
                   double emptyIoU = 0.8, double occupiedIoU = 0.7) {
    YardScore score;
    QList<QPolygonF> slots;
    for (const auto& polygon : found) {
        QPolygonF f;
        for (const auto& pt : polygon)
            f << QPointF(pt.x, pt.y);
        slots << f;
    }
    const auto area = [](const QPolygonF& q) {
        double a = 0;
        for (int i = 0; i < q.size(); ++i)
            a += q[i].x() * q[(i + 1) % q.size()].y() - q[(i + 1) % q.size()].x() * q[i].y();
        return std::abs(a) / 2;
    };
    double largestBay = 0;
    for (const YardBay& bay : yard.bays)
        largestBay = std::max(largestBay, area(bay.inside));
    QList<int> matchOf(slots.size(), -1);
    QList<double> iouOf(slots.size(), 0);
    for (int s = 0; s < slots.size(); ++s) {
        if (area(slots[s]) > 3 * largestBay)
            ++score.yardSized;
        for (int b = 0; b < yard.bays.size(); ++b) {
            const double iou = polygonIoU(slots[s], yard.bays[b].inside);
            if (iou > iouOf[s]) {
                iouOf[s] = iou;
                matchOf[s] = b;
            }
        }
    }
    QList<double> bestFor(yard.bays.size(), 0);
    for (int s = 0; s < slots.size(); ++s) {
        if (matchOf[s] >= 0 && iouOf[s] >= 0.5 && iouOf[s] > bestFor[matchOf[s]])
            bestFor[matchOf[s]] = iouOf[s];
    }
    QList<bool> taken(yard.bays.size(), false);
    for (int s = 0; s < slots.size(); ++s) {
        const int b = matchOf[s];
        if (b < 0 || iouOf[s] < 0.5 || taken[b] || iouOf[s] < bestFor[b]) {
            ++score.extras;
            matchOf[s] = -1;
            continue;
        }
        taken[b] = true;
    }
    for (int b = 0; b < yard.bays.size(); ++b) {
        const YardBay& bay = yard.bays[b];
        if (!box.contains(bay.inside.boundingRect().center()) || (onlyRow >= 0 && bay.row != onlyRow))
            continue;
        const bool found_ = taken[b] && bestFor[b] >= (bay.occupied ? occupiedIoU : emptyIoU);
        if (bay.occupied) {
            ++score.occupiedBays;
            score.occupiedFound += found_;
            if (taken[b])
                score.worstOccupiedIoU = std::min(score.worstOccupiedIoU, bestFor[b]);
        } else {
            ++score.emptyBays;
            score.emptyFound += found_;
            if (taken[b])
                score.worstEmptyIoU = std::min(score.worstEmptyIoU, bestFor[b]);
        }
    }
    // Each row's slots come one after another, along the row.
    for (int r = 0; r < yard.rows.size(); ++r) {
        QList<int> positions;
        QList<int> indices;
        for (int s = 0; s < slots.size(); ++s) {
            if (matchOf[s] >= 0 && yard.bays[matchOf[s]].row == r) {
                positions << s;
                indices << yard.bays[matchOf[s]].index;
            }
        }
        if (positions.size() < 2)
            continue;
        ++score.rows;
        bool inOrder = positions.last() - positions.first() == positions.size() - 1;
        // Left to right: the yards turn by less than 45°.
        for (int i = 1; i < indices.size(); ++i)
            inOrder = inOrder && indices[i] > indices[i - 1];
        score.rowsInOrder += inOrder;
    }
    return score;
}

}  // namespace tarmelo::testing
