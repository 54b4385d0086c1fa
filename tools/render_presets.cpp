// Draws the map icons offered as layers: one round badge per preset, a white pictogram on a
// coloured disc inside a white ring, drawn in 26 units and written at kPixels × kPixels pixels
// (or the size given) with transparent corners.
//   render_presets <output folder> [size in pixels]
// Each picture is written under its preset's file name ("presets/Garage_ico.png", …); a preset
// without a drawing here fails the build rather than ship without its picture.

#include "tool_files.h"
#include "workspace/icon_presets.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSize = 26;  // drawing units across
constexpr QPointF kCentre(13, 13);
// A new layer is 8 % of the screenshot's width: 307 pixels on a 4K screenshot. Pictures at least
// that large are only ever reduced there, so the icons stay sharp.
constexpr int kPixels = 320;
const QColor kWhite(255, 255, 255);

// Every pictogram is drawn in 26 units around the centre, white, onto the badge.
using Pictogram = void (*)(QPainter&);

// Shapes are given in units but combined kGrid times larger: Qt's cut-outs and unions flatten
// curves to a fixed tolerance in path units, which at the units' own size turns a wheel into an
// octagon. Every helper below returns such an enlarged path.
constexpr double kGrid = 64;
QPainterPath up(const QPainterPath& path) { return QTransform::fromScale(kGrid, kGrid).map(path); }

QPainterPath disc(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return up(path);
}

QPainterPath rect(double x, double y, double w, double h, double radius = 0) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    return up(path);
}

// A stroked line (in units) as an area, so it can take part in unions and cut-outs.
QPainterPath stroke(const QPainterPath& line, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return up(stroker.createStroke(line));
}

QPainterPath segment(QPointF a, QPointF b, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
    QPainterPath line(a);
    line.lineTo(b);
    return stroke(line, width, cap);
}

void fill(QPainter& p, const QPainterPath& path, const QColor& color = kWhite) { p.fillPath(path.simplified(), color); }

// A house with a roll-up door: the door is cut out and its slats left standing.
void garage(QPainter& p) {
    QPainterPath house;
    house.moveTo(13, 6);
    house.lineTo(20.2, 12);
    house.lineTo(18.6, 12);
    house.lineTo(18.6, 19.5);
    house.lineTo(7.4, 19.5);
    house.lineTo(7.4, 12);
    house.lineTo(5.8, 12);
    house.closeSubpath();
    QPainterPath door = rect(9.6, 13, 6.8, 6.5);
    QPainterPath slats = rect(9.6, 14.6, 6.8, 0.9).united(rect(9.6, 16.8, 6.8, 0.9));
    fill(p, up(house).subtracted(door).united(slats));
}

// A tractor unit seen from the side, the kind a truck dealer sells: tall cab, exhaust stack,
// bare chassis with its coupling plate.
void dealer(QPainter& p) {
    QPainterPath cab;
    cab.moveTo(6.4, 16.4);
    cab.lineTo(6.4, 9.6);
    cab.quadTo(6.4, 7.2, 8.8, 7.2);
    cab.lineTo(13.2, 7.2);
    cab.lineTo(13.2, 16.4);
    cab.closeSubpath();
    const QPainterPath window = rect(7.8, 8.6, 4, 3, 0.6);
    const QPainterPath chassis = rect(6.4, 14.4, 13.4, 2.2, 0.4);
    const QPainterPath plate = rect(15.4, 12.6, 4, 1.2, 0.4);
    const QPainterPath stack = rect(13.9, 8.2, 1.1, 6.4, 0.4);
    const QPainterPath wheels = disc({9.4, 17.9}, 2.1).united(disc({17, 17.9}, 2.1));
    // A gap around each wheel keeps them apart from the chassis at this size.
    const QPainterPath gaps = disc({9.4, 17.9}, 2.8).united(disc({17, 17.9}, 2.8));
    const QPainterPath body = up(cab).subtracted(window).united(chassis).united(plate).united(stack);
    fill(p, body.subtracted(gaps).united(wheels));
}

// An open-ended spanner lying diagonally.
void service(QPainter& p) {
    const QPointF head(16.2, 9.8);
    const QPainterPath handle = segment({8.2, 17.8}, head, 3.2);
    QPainterPath jaw = rect(-1.4, -5, 2.8, 5.2);
    jaw = QTransform().translate(head.x() * kGrid, head.y() * kGrid).rotate(45).map(jaw);
    fill(p, handle.united(disc(head, 4.1)).subtracted(jaw).subtracted(disc({8.2, 17.8}, 0.75)));
}

// The parking letter P, built from a stem and a bowl.
void restArea(QPainter& p) {
    const QPainterPath stem = rect(8.6, 6.4, 3.2, 13.2);
    QPainterPath bowl;
    bowl.moveTo(8.6, 6.4);
    bowl.lineTo(14, 6.4);
    bowl.arcTo(QRectF(10.2, 6.4, 7.6, 8.2), 90, -180);
    bowl.lineTo(8.6, 14.6);
    bowl.closeSubpath();
    QPainterPath hole;
    hole.moveTo(11.8, 9.1);
    hole.lineTo(13.8, 9.1);
    hole.arcTo(QRectF(12.4, 9.1, 2.8, 2.8), 90, -180);
    hole.lineTo(11.8, 11.9);
    hole.closeSubpath();
    fill(p, stem.united(up(bowl)).subtracted(up(hole)));
}

// A fuel pump with its hose and nozzle.
void gasStation(QPainter& p) {
    const QPainterPath body = rect(7.4, 6.6, 7.4, 12.4, 1.2).subtracted(rect(8.9, 8.1, 4.4, 3.4, 0.5));
    const QPainterPath base = rect(6.4, 18.2, 9.4, 1.6, 0.4);
    QPainterPath hose(QPointF(14.8, 14.6));
    hose.lineTo(16.6, 14.6);
    hose.quadTo(17.6, 14.6, 17.6, 13.4);
    hose.lineTo(17.6, 10.2);
    hose.lineTo(16.2, 8.4);
    const QPainterPath nozzle = rect(16.8, 7.4, 2.2, 3.8, 0.6);
    fill(p, body.united(base).united(stroke(hose, 1.3)).united(nozzle));
}

// An anchor: ring, shank, stock and the curved arms with their flukes.
void port(QPainter& p) {
    QPainterPath ring;
    ring.addEllipse(QPointF(13, 7.6), 1.9, 1.9);
    QPainterPath shape = stroke(ring, 1.3);
    shape = shape.united(segment({13, 9.3}, {13, 19.4}, 2, Qt::FlatCap));
    shape = shape.united(segment({9.6, 11.6}, {16.4, 11.6}, 1.7));
    QPainterPath arms(QPointF(7.2, 14.6));
    arms.quadTo(8.2, 19.6, 13, 19.6);
    arms.quadTo(17.8, 19.6, 18.8, 14.6);
    shape = shape.united(stroke(arms, 1.7));
    for (const double side : {-1.0, 1.0}) {
        QPainterPath fluke;
        fluke.moveTo(13 + side * 5.8, 13.2);
        fluke.lineTo(13 + side * 7.6, 16.2);
        fluke.lineTo(13 + side * 4.6, 15.8);
        fluke.closeSubpath();
        shape = shape.united(up(fluke));
    }
    fill(p, shape);
}

// A boom barrier: post with its pivot and a striped arm.
void borderCrossing(QPainter& p) {
    const QPainterPath post = rect(7.2, 11, 2.6, 8.4, 0.4).united(rect(5.8, 18.2, 5.4, 1.6, 0.4));
    const QPainterPath arm = rect(7.4, 9.8, 13, 3, 1.5);
    fill(p, post.united(arm).united(disc({8.5, 11.3}, 2.3)));
    // Red stripes across the arm, the barrier's own colour whatever the badge's.
    QPainterPath stripes;
    for (const double x : {12.2, 16.2}) {
        QPainterPath band;
        band.moveTo(x, 9.8);
        band.lineTo(x + 1.8, 9.8);
        band.lineTo(x + 0.8, 12.8);
        band.lineTo(x - 1, 12.8);
        band.closeSubpath();
        stripes = stripes.united(up(band));
    }
    fill(p, stripes.intersected(arm), QColor(0xdc, 0x26, 0x26));
}

struct Badge {
    QColor colour;
    Pictogram pictogram;
};

const QHash<QString, Badge>& badges() {
    static const QHash<QString, Badge> table{
        {QStringLiteral("garage"), {QColor(0x7c, 0x3a, 0xed), garage}},
        {QStringLiteral("dealer"), {QColor(0x05, 0x96, 0x69), dealer}},
        {QStringLiteral("service"), {QColor(0xea, 0x58, 0x0c), service}},
        {QStringLiteral("rest"), {QColor(0x25, 0x63, 0xeb), restArea}},
        {QStringLiteral("gas"), {QColor(0xdc, 0x26, 0x26), gasStation}},
        {QStringLiteral("port"), {QColor(0x08, 0x91, 0xb2), port}},
        {QStringLiteral("border"), {QColor(0x47, 0x55, 0x69), borderCrossing}},
    };
    return table;
}

QImage drawBadge(const Badge& badge, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(double(pixels) / (kSize * kGrid), double(pixels) / (kSize * kGrid));
    // A faint dark edge keeps the white ring visible on snow, concrete and white banners.
    p.fillPath(disc(kCentre, 12.9), QColor(0, 0, 0, 70));
    p.fillPath(disc(kCentre, 12.2), kWhite);
    QLinearGradient shade(0, 2 * kGrid, 0, 24 * kGrid);
    shade.setColorAt(0, badge.colour.lighter(118));
    shade.setColorAt(1, badge.colour.darker(118));
    p.fillPath(disc(kCentre, 10.7), shade);
    badge.pictogram(p);
    p.end();
    return image;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int pixels = argc == 3 ? std::atoi(argv[2]) : kPixels;
    if ((argc != 2 && argc != 3) || pixels < 1 || pixels > 4096) {
        std::fprintf(stderr, "usage: render_presets <output folder> [size in pixels, 1 to 4096]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const tarmelo::IconPreset& preset : tarmelo::iconPresets()) {
        const auto badge = badges().constFind(preset.id);
        if (badge == badges().cend()) {
            std::fprintf(stderr, "render_presets: no drawing for the preset \"%s\"\n", qPrintable(preset.id));
            return 1;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!drawBadge(*badge, pixels).save(&buffer, "PNG")
            || !writeWhole("render_presets", out.filePath(preset.file), png))
            return 1;
    }
    return 0;
}
