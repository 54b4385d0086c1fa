// Draws the pictures of the company-logo catalogue: for every entry a badge made from its name
// (initials or a short word on a shape, colours and shape taken from a hash of the name), as a
// lossless WebP with transparency, 512 px wide, under the catalogue's file name, and the Qt
// resource list that packs them.
//   make_company_logos <output folder> [font file]
//
// The pictures are ours: none shows a real company's mark.

#include "tool_files.h"
#include "workspace/company_logos.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>
#include <cstdio>

using namespace tarmelo;

namespace {

// Builds one badge picture per catalogue entry, with shape, colours and canvas size all taken from
// one hash of the entry's name and lettering taken from the name's words. badgeOf fills a Badge on
// the main thread, and main first checks that no two neighbours in the catalogue look alike.
// drawAndEncode then renders each Badge on worker threads, reading only that Badge. Finally main
// writes each result under the Badge's file name and lists it in companies.qrc, in catalogue
// order.
constexpr int kWidth = 512;

// Count is not drawn: it is the number of real shapes (six), used as the modulus in badgeOf, and
// outlineOf gives an empty path for it.
enum class Shape { Plate, Pill, Disc, Hexagon, Shield, Slant, Count };

// Holds everything one picture needs, so the drawing threads never touch the catalogue or fonts.
struct Badge {
    QString file;
    Shape shape = Shape::Plate;
    int hue = 0;  // degrees
    QColor fill;
    QColor accent;
    QColor ink;  // text and rim
    QPainterPath text;
    QSize size;
};

// Mixed into the hash: of the first few hundred values, the one with which no two neighbours in
// the catalogue share both shape and colour.
constexpr quint32 kSalt = 78;

// The bits of the result are used apart in badgeOf: the remainder by six picks the shape, bits
// from 8 up the hue, bits 16–17 the saturation, 20–21 the value and 24–25 the accent's offset.
quint32 hashOf(const QByteArray& bytes) {
    quint32 h = 2166136261u ^ kSalt;  // FNV-1a
    for (char c : bytes) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    // Final mixing, so that names differing in one late letter still land far apart.
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

// The width is always 512. The hexagon's 444 is close to 512·√3/2, so the outline from outlineOf
// comes out nearly regular.
QSize canvasOf(Shape shape) {
    switch (shape) {
    case Shape::Disc:
    case Shape::Shield:
        return {kWidth, kWidth};
    case Shape::Hexagon:
        return {kWidth, 444};
    default:
        return {kWidth, 288};
    }
}

QPainterPath outlineOf(Shape shape, const QRectF& r) {
    QPainterPath path;
    switch (shape) {
    case Shape::Plate:
        // Corner radius is a fifth of the height, e.g. 56 px on the 280 px high inset rectangle of
        // a 288 px canvas.
        path.addRoundedRect(r, r.height() * 0.2, r.height() * 0.2);
        break;
    case Shape::Pill:
        // A radius of half the height makes both ends full semicircles.
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        break;
    case Shape::Disc:
        path.addEllipse(r);
        break;
    case Shape::Hexagon: {
        // Vertices sit at the middle of the left and right edges and a quarter of the width in
        // from each end on the top and bottom.
        const double q = r.width() / 4;
        path.moveTo(r.left(), r.center().y());
        path.lineTo(r.left() + q, r.top());
        path.lineTo(r.right() - q, r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.right() - q, r.bottom());
        path.lineTo(r.left() + q, r.bottom());
        path.closeSubpath();
        break;
    }
    case Shape::Shield: {
        const double w = r.width();
        const double h = r.height();
        // Traced clockwise from the top centre: the top dips to 8 % of the height at the sides,
        // the sides run straight down to 45 %, then curve in to a point at the bottom centre.
        path.moveTo(r.left() + w * 0.5, r.top());
        path.cubicTo(r.left() + w * 0.72, r.top() + h * 0.08, r.right(), r.top() + h * 0.08, r.right(),
                     r.top() + h * 0.08);
        path.lineTo(r.right(), r.top() + h * 0.45);
        path.cubicTo(r.right(), r.top() + h * 0.75, r.left() + w * 0.7, r.top() + h * 0.9, r.left() + w * 0.5,
                     r.bottom());
        path.cubicTo(r.left() + w * 0.3, r.top() + h * 0.9, r.left(), r.top() + h * 0.75, r.left(), r.top() + h * 0.45);
        path.lineTo(r.left(), r.top() + h * 0.08);
        path.cubicTo(r.left(), r.top() + h * 0.08, r.left() + w * 0.28, r.top() + h * 0.08, r.left() + w * 0.5,
                     r.top());
        path.closeSubpath();
        break;
    }
    case Shape::Slant: {
        // A parallelogram whose top is shifted right by 28 % of the height, e.g. 78.4 px on a 280
        // px high rectangle.
        const double s = r.height() * 0.28;
        path.moveTo(r.left() + s, r.top());
        path.lineTo(r.right(), r.top());
        path.lineTo(r.right() - s, r.bottom());
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
        break;
    }
    case Shape::Count:
        break;
    }
    return path;
}

// The box the lettering may fill inside each shape, as fractions of the canvas.
QRectF textBoxOf(Shape shape, QSizeF canvas) {
    const auto box = [&](double l, double t, double w, double h) {
        return QRectF(canvas.width() * l, canvas.height() * t, canvas.width() * w, canvas.height() * h);
    };
    switch (shape) {
    case Shape::Disc:
        return box(0.2, 0.3, 0.6, 0.34);
    case Shape::Shield:
        return box(0.2, 0.26, 0.6, 0.32);
    case Shape::Hexagon:
        return box(0.22, 0.26, 0.56, 0.38);
    case Shape::Pill:
        return box(0.17, 0.22, 0.66, 0.44);
    case Shape::Slant:
        return box(0.19, 0.2, 0.62, 0.46);
    default:
        return box(0.13, 0.2, 0.74, 0.46);
    }
}

// The lettering: an acronym the name starts with, a short single word, or the initials of up
// to three words. The part before a slash or parenthesis is the name's Latin form.
QString letteringOf(const QString& name) {
    // Removes everything from the first slash or opening parenthesis on, with the spaces before
    // it: "Foo Bar (Baz)" becomes "Foo Bar".
    static const QRegularExpression cut(QStringLiteral("\\s*(/|\\().*$"));
    static const QRegularExpression notWord(QStringLiteral("[^\\p{L}\\p{N}]+"));
    // Matches the empty position between a lowercase and an uppercase letter, so "TransLogistics"
    // splits into "Trans" and "Logistics".
    static const QRegularExpression camel(QStringLiteral("(?<=\\p{Ll})(?=\\p{Lu})"));
    // Legal forms are dropped only when the name has more than one word, so a company named just
    // "Oy" still keeps its word.
    static const QStringList legalForms{QStringLiteral("sa"),  QStringLiteral("srl"), QStringLiteral("sl"),
                                        QStringLiteral("as"),  QStringLiteral("oy"),  QStringLiteral("gmbh"),
                                        QStringLiteral("spa"), QStringLiteral("ooo"), QStringLiteral("uab"),
                                        QStringLiteral("zs"),  QStringLiteral("ae")};
    static const QStringList minor{QStringLiteral("and"), QStringLiteral("of"), QStringLiteral("de"),
                                   QStringLiteral("del"), QStringLiteral("di"), QStringLiteral("du"),
                                   QStringLiteral("la"),  QStringLiteral("le"), QStringLiteral("n")};
    QString latin = name;
    latin.remove(cut);
    QStringList words;
    // Each whitespace-separated token keeps only its letters and digits; tokens left empty are
    // skipped.
    for (const QString& token : latin.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QString word = QString(token).remove(notWord);
        if (!word.isEmpty())
            words.append(word);
    }
    QStringList kept;
    for (const QString& w : words)
        if (!minor.contains(w.toLower()) && !(words.size() > 1 && legalForms.contains(w.toLower())))
            kept.append(w);
    // If filtering removed every word, all words come back; a name with no letters or digits at
    // all gets "?".
    if (kept.isEmpty())
        kept = words;
    if (kept.isEmpty())
        return QStringLiteral("?");

    const QString first = kept.first();
    // Example: "ABC Transport sa" keeps "ABC" and "Transport", and "ABC" is all capitals and 2 to
    // 4 long, so the lettering is "ABC". "North Sea Freight Lines" gives "NSF".
    const bool acronym = first.size() >= 2 && first.size() <= 4 && first == first.toUpper();
    if (kept.size() > 1 && acronym)
        return first;
    if (kept.size() == 1) {
        // One word of up to 8 characters is shown whole, e.g. "LOGISTIK"; longer words fall to
        // camel-case initials, else their first four letters.
        if (first.size() <= 8)
            return first.toUpper();
        const QStringList parts = first.split(camel, Qt::SkipEmptyParts);
        if (parts.size() > 1) {
            QString initials;
            for (const QString& p : parts.mid(0, 3))
                initials += p.front().toUpper();
            return initials;
        }
        return first.left(4).toUpper();
    }
    QString initials;
    for (const QString& w : kept.mid(0, 3))
        initials += w.front().toUpper();
    return initials;
}

// Weights are those of Rec. 709, applied directly to the stored components.
double luminance(const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); }

Badge badgeOf(const CompanyLogo& logo, const QString& family) {
    const quint32 h = hashOf(logo.name.toUtf8());
    Badge b;
    b.file = logo.id + QStringLiteral(".png");
    b.shape = Shape(h % quint32(Shape::Count));
    // Hue is a multiple of 15 from 0 to 345. Saturation below spans 0.55 to 0.85, value 0.42 to
    // 0.72.
    b.hue = int((h >> 8) % 24) * 15;
    const double saturation = 0.55 + ((h >> 16) % 4) * 0.1;
    const double value = 0.42 + ((h >> 20) % 4) * 0.1;
    b.fill = QColor::fromHsvF(b.hue / 360.0, saturation, value);
    // The accent sits across the hue circle, so the bar under the lettering stands out.
    b.accent = QColor::fromHsvF(((b.hue + 150 + int((h >> 24) % 4) * 20) % 360) / 360.0, 0.75, 0.95);
    // Example: hue 300 with offset 2 gives an accent hue of (300 + 150 + 40) % 360 = 130.
    b.ink = luminance(b.fill) > 0.55 ? QColor(0x14, 0x18, 0x22) : QColor(Qt::white);
    b.size = canvasOf(b.shape);

    const QString lettering = letteringOf(logo.name);
    QFont font(family);
    font.setWeight(QFont::Bold);
    // 200 px is only the layout size; the path is rescaled to fit the shape's text box below.
    font.setPixelSize(200);
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath text;
    text.addText(0, 0, font, lettering);
    const QRectF box = textBoxOf(b.shape, b.size);
    const QRectF bounds = text.boundingRect();
    // The smaller ratio keeps the aspect: text bounds of 500×140 in a pill's 338×127 box scale by
    // min(0.676, 0.905) = 0.676.
    const double scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    // QTransform applies the last call first: the text's centre moves to the origin, is scaled,
    // then moves to the box centre.
    QTransform place;
    place.translate(box.center().x(), box.center().y());
    place.scale(scale, scale);
    place.translate(-bounds.center().x(), -bounds.center().y());
    b.text = place.map(text);
    return b;
}

// Runs on worker threads. An empty result means the WebP writer failed, and main reports it by
// file name.
QByteArray drawAndEncode(const Badge& b) {
    QImage image(b.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF canvas(QPointF(0, 0), QSizeF(b.size));
    // The 4 px inset keeps the antialiased edge inside the canvas.
    const QPainterPath outer = outlineOf(b.shape, canvas.adjusted(4, 4, -4, -4));
    p.fillPath(outer, b.fill);
    // A darker lower half gives the badge some depth.
    QLinearGradient shade(0, 0, 0, canvas.height());
    // The gradient spans the whole canvas: clear down to halfway, then darkening to alpha 70 at
    // the bottom.
    shade.setColorAt(0.5, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 70));
    p.fillPath(outer, shade);
    QColor rim = b.ink;
    rim.setAlphaF(0.85);
    // The rim is the same shape inset 26 px, stroked 10 px wide in the ink colour at 85 % opacity.
    p.strokePath(outlineOf(b.shape, canvas.adjusted(26, 26, -26, -26)), QPen(rim, 10));
    p.fillPath(b.text, b.ink);
    const QRectF textBounds = b.text.boundingRect();
    // The bar is centred under the lettering, 70 % of its width and 5 % of the canvas height below
    // it. Its height is at least 10 px: 11.5 px on a 288 px canvas, 20.5 px on a 512 px one.
    const QRectF bar(textBounds.center().x() - textBounds.width() * 0.35, textBounds.bottom() + b.size.height() * 0.05,
                     textBounds.width() * 0.7, std::max(10.0, b.size.height() * 0.04));
    p.setPen(Qt::NoPen);
    p.setBrush(b.accent);
    p.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    p.end();

    QByteArray webp;
    QBuffer buffer(&webp);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(100);  // lossless
    if (!writer.write(image))
        return {};
    return webp;
}

}  // namespace

// Choosing the offscreen platform unless one is set lets the tool run without a display. Bad usage
// returns 2; any other failure returns 1.
int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_company_logos <output folder> [font file]\n");
        return 2;
    }
    if (!QImageWriter::supportedImageFormats().contains("webp")) {
        std::fprintf(stderr, "make_company_logos: Qt has no WebP writer (install qt6-image-formats-plugins)\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    // If the font file is absent or cannot be loaded, the application's default family is used.
    QString family = QFont().defaultFamily();
    if (argc == 3) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[2]));
        if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).first();
    }

    // Lettering is laid out here, on the main thread; drawing and encoding run on every core.
    QList<Badge> badges;
    for (const CompanyLogo& logo : companyLogos())
        badges.append(badgeOf(logo, family));
    // The hue gap is measured around the circle: hues 345 and 15 differ by 30 and pass, but 0 and
    // 15 with the same shape stop the run.
    for (qsizetype i = 1; i < badges.size(); ++i) {
        const Badge& a = badges[i - 1];
        const Badge& b = badges[i];
        const int hueGap = std::min(std::abs(a.hue - b.hue), 360 - std::abs(a.hue - b.hue));
        if (a.shape == b.shape && hueGap < 30) {
            std::fprintf(stderr, "make_company_logos: %s and %s would look alike; choose another kSalt\n",
                         qPrintable(a.file), qPrintable(b.file));
            return 1;
        }
    }
    // blockingMapped keeps the input order, so encoded[i] belongs to badges[i].
    const QList<QByteArray> encoded = QtConcurrent::blockingMapped(badges, drawAndEncode);

    // mkpath(".") creates the output folder and any missing parents.
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    // Entries are added in catalogue order as each picture is written. A failure stops the run
    // with the pictures written so far left in place.
    QByteArray qrc = "<RCC>\n  <qresource prefix=\"/assets/companies\">\n";
    for (qsizetype i = 0; i < badges.size(); ++i) {
        if (encoded[i].isEmpty()) {
            std::fprintf(stderr, "make_company_logos: cannot encode %s\n", qPrintable(badges[i].file));
            return 1;
        }
        if (!writeWhole("make_company_logos", out.filePath(badges[i].file), encoded[i]))
            return 1;
        qrc += "    <file>" + badges[i].file.toUtf8() + "</file>\n";
    }
    qrc += "  </qresource>\n</RCC>\n";
    // The resource list is written only after every picture has been written.
    if (!writeWhole("make_company_logos", out.filePath(QStringLiteral("companies.qrc")), qrc))
        return 1;
    std::printf("make_company_logos: %lld badges in %lld ms\n", qlonglong(badges.size()), qlonglong(clock.elapsed()));
    return 0;
}
