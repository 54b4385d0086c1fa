/*
 * Tests VisionEngine directly on the test thread, together with the vision algorithms it is built
 * from. ask() hands one message to an engine and catches whatever it emits. The protocol tests
 * cover init, refusal before init, size checks, bad seeds and unknown request types, and the
 * shared engine is initialised once in initTestCase(). The algorithm tests pin down detection
 * scores, border factors, kernel sizes and rounding. They also compare the engine's wand,
 * smoothing, distance test and stoppable fill with plain OpenCV steps on seeded random pictures,
 * so every run sees the same inputs.
 */
#include "engines/read_pixels.h"
#include "engines/vision_algorithms.h"
#include "engines/vision_client.h"
#include "engines/vision_engine.h"

#include "engines/synthetic_pictures.h"
#include "engines/yard_generator.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>

using namespace tarmelo;
using namespace tarmelo::testing;

namespace {

// Runs one message through an engine on this thread and returns its answer, if any.
std::optional<EngineMessage> ask(VisionEngine& engine, EngineMessage message) {
    // Stays empty when the engine emits nothing, which is how unknownRequestGetsNoAnswer detects
    // silence.
    std::optional<EngineMessage> answer;
    // A functor connection without a context object is direct, so only a reply emitted inside
    // receive() is caught; the disconnect keeps later emissions from writing into this local once
    // it is gone.
    const auto c = QObject::connect(&engine, &Engine::replied, [&](const EngineMessage& m) { answer = m; });
    engine.receive(std::move(message));
    QObject::disconnect(c);
    return answer;
}

// Builds a full-size RGBA request with id 1; refusesBeforeInit checks that the answer echoes this
// id.
EngineMessage pictureRequest(const QString& type, const QImage& picture) {
    PixelBuffer pixels = readPixels(picture, 1.0);
    EngineMessage m;
    m.type = type;
    m.id = 1;
    m.data = std::move(pixels.data);
    m.width = pixels.width;
    m.height = pixels.height;
    return m;
}

EngineMessage wandRequest(const QImage& picture, Point seed, double tolerance) {
    EngineMessage m = pictureRequest(VisionEngine::wand, picture);
    m.seed = seed;
    m.tolerance = tolerance;
    return m;
}

// Bounding box of a polygon's vertices, used to compare outlines with rectangles within a slack.
QRectF bounds(const Polygon& polygon) {
    QPolygonF q;
    for (const Point& p : polygon)
        q << QPointF(p.x, p.y);
    return q.boundingRect();
}

// Shoelace formula: the cross products sum to twice the signed area, whose sign depends on the
// winding, hence abs. For example, (0,0), (2,0), (2,2), (0,2) gives 0 + 4 + 4 + 0 = 8, so the area
// is 4.
double area(const Polygon& polygon) {
    double twice = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        // The modulo pairs the last vertex with the first, closing the polygon.
        const Point& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2;
}

// True when `a` and `b` agree within `slack` pixels on every side.
bool near(const QRectF& a, const QRectF& b, double slack) {
    return std::abs(a.left() - b.left()) <= slack && std::abs(a.top() - b.top()) <= slack
           && std::abs(a.right() - b.right()) <= slack && std::abs(a.bottom() - b.bottom()) <= slack;
}

// The wand written out plainly, smoothing the whole mask: the engine must give the same outline.
std::optional<Polygon> plainWand(const PixelBuffer& pixels, Point seed, double tolerance) {
    // Wraps the bytes without copying them; the const_cast only satisfies the cv::Mat constructor,
    // and the wrapper is only read by cvtColor.
    cv::Mat rgba(pixels.height, pixels.width, CV_8UC4, const_cast<char*>(pixels.data.constData()));
    cv::Mat rgb;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    // The whole picture is blurred at once, the baseline that the engine's tile-by-tile blur is
    // compared against.
    cv::GaussianBlur(rgb, rgb, cv::Size(5, 5), 0, 0, cv::BORDER_DEFAULT);
    // floodFill needs a mask two pixels larger than the image in each direction; the one-pixel
    // frame is cropped off below.
    cv::Mat mask = cv::Mat::zeros(pixels.height + 2, pixels.width + 2, CV_8UC1);
    // The seed is rounded half up as the engine rounds it, and FIXED_RANGE compares each pixel
    // with the seed's colour, not with its neighbour, within the tolerance on every channel.
    cv::floodFill(rgb, mask, cv::Point(vision::roundHalfUp(seed.x), vision::roundHalfUp(seed.y)), cv::Scalar::all(255),
                  nullptr, cv::Scalar::all(tolerance), cv::Scalar::all(tolerance),
                  65288 | cv::FLOODFILL_MASK_ONLY | cv::FLOODFILL_FIXED_RANGE);
    cv::Mat inner = mask(cv::Rect(1, 1, pixels.width, pixels.height)).clone();
    // The square's side comes from the engine's own kernel rule; closing and then opening fills
    // small gaps and then removes thin spurs.
    const int k = vision::wandKernelSize(pixels.width, pixels.height);
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
    cv::morphologyEx(inner, inner, cv::MORPH_CLOSE, element);
    cv::morphologyEx(inner, inner, cv::MORPH_OPEN, element);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(inner, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    // The contour with the largest area wins, and on a tie the first one found is kept.
    int best = -1;
    double bestArea = 0;
    for (int i = 0; i < int(contours.size()); ++i) {
        const double a = cv::contourArea(contours[i]);
        if (best < 0 || a > bestArea) {
            best = i;
            bestArea = a;
        }
    }
    const double n = double(pixels.width) * pixels.height;
    // Regions under 0.2 % or over 80 % of the picture give no answer; on 1920 × 1080 that means an
    // area below about 4147 or above 1658880 pixels.
    if (best < 0 || bestArea < 0.002 * n || bestArea > 0.8 * n)
        return std::nullopt;
    std::vector<cv::Point> approx;
    // Simplifies to within 1 % of the contour's perimeter.
    cv::approxPolyDP(contours[best], approx, 0.01 * cv::arcLength(contours[best], true), true);
    Polygon out;
    for (const cv::Point& p : approx)
        out.append(Point{double(p.x), double(p.y)});
    return out;
}

}  // namespace

class TestVisionEngine : public QObject {
    Q_OBJECT

    VisionEngine m_engine;

private Q_SLOTS:
    // The shared engine must answer init with ready before any test sends it requests.
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("tarmelo.engines.debug=false"));
        EngineMessage init;
        init.type = engine_messages::init;
        const auto answer = ask(m_engine, init);
        QVERIFY(answer);
        QCOMPARE(answer->type, engine_messages::ready);
    }

    void refusesBeforeInit() {
        // Never sent init, so it answers the detect request with a result carrying an error text
        // and the request's id.
        VisionEngine fresh;
        const auto answer = ask(fresh, pictureRequest(VisionEngine::detect, yardScreenshot(200, 100)));
        QVERIFY(answer);
        QCOMPARE(answer->type, engine_messages::result);
        QCOMPARE(answer->id, 1);
        QCOMPARE(answer->error, std::optional<QString>(QStringLiteral("识别引擎尚未就绪")));
    }

    void detectFindsTheYard_data() {
        QTest::addColumn<bool>("withSlots");
        QTest::newRow("bare yard") << false;
        QTest::newRow("yard with slots") << true;
    }
    void detectFindsTheYard() {
        QFETCH(bool, withSlots);
        const QImage picture = yardScreenshot(1280, 720, withSlots);
        const auto answer = ask(m_engine, pictureRequest(VisionEngine::detect, picture));
        QVERIFY(answer && !answer->error);
        const QList<Polygon>& found = answer->polygons;
        QCOMPARE(found.size(), 1);
        for (const Polygon& p : found) {
            // Between 4 and 14 vertices, all on whole pixels, since detection of a 1280 × 720
            // picture needs no scaling back.
            QVERIFY2(p.size() >= 4 && p.size() <= 14, qPrintable(QString::number(p.size())));
            for (const Point& v : p)
                QCOMPARE(v.x, std::round(v.x));
        }
        const QRectF yard = yardOutline(1280, 720).boundingRect();
        // The best candidate's box must lie within 20 pixels of the drawn yard on every side.
        QVERIFY2(near(bounds(found.first()), yard, 20), "the best candidate is the yard");
    }

    void uniformPictureYieldsNothing() {
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(QColor(110, 110, 110));
        const auto answer = ask(m_engine, pictureRequest(VisionEngine::detect, picture));
        QVERIFY(answer && !answer->error);
        // A uniform grey picture yields an empty list, not an error.
        QVERIFY(answer->polygons.isEmpty());
    }

    void borderTouchScalesTheScore() {
        // A smooth band down the left edge touches the left, top and bottom borders.
        QImage picture = texturedBackground(800, 600);
        // A 260 × 600 band at the left edge, on a textured ground.
        QPainter(&picture).fillRect(QRect(0, 0, 260, 600), QColor(110, 110, 110));
        const PixelBuffer pixels = readPixels(picture, 1.0);
        const auto found = vision::yardCandidates(reinterpret_cast<const uchar*>(pixels.data.constData()), 800, 600);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].borders, 3);
        // After smoothing, the outline ends near x 253 rather than 260, within the 10-pixel slack.
        QVERIFY(near(bounds(found[0].polygon), QRectF(0, 0, 253, 599), 10));
        // Area share × centrality term × extent term × border × tone term, all knowable here:
        // a full-height band of grey 110 is its own bounding box, so extent and tone are 1.
        const QRectF box = bounds(found[0].polygon);
        const double share = area(found[0].polygon) / (800.0 * 600);
        // With the box centre near (126.5, 299.5), d is about 273.5, so centrality is 1 − 1.6 ×
        // 0.2735, about 0.56.
        const double d = std::hypot(box.center().x() - 400, box.center().y() - 300);
        const double centrality = 1 - std::min(1.0, 1.6 * d / 1000);
        // The share is about 253 × 599 / 480000, roughly 0.316, so the score is about 0.316 ×
        // (0.35 + 0.65 × 0.56) × 0.46, roughly 0.104, where 0.46 is the three-border factor; it
        // must agree within 1 %.
        QVERIFY(std::abs(found[0].score - share * (0.35 + 0.65 * centrality) * 0.46) < 0.01 * found[0].score);
    }

    void borderFactors_data() {
        QTest::addColumn<int>("borders");
        QTest::addColumn<double>("factor");
        QTest::newRow("none") << 0 << 1.0;
        // Each touched border takes 0.18 off: 1 − 0.18 = 0.82, and 1 − 3 × 0.18 = 0.46 for three.
        QTest::newRow("one") << 1 << 0.82;
        QTest::newRow("two") << 2 << 0.64;
        QTest::newRow("three") << 3 << 0.46;
        // Five borders would give 1 − 0.9 = 0.1, which is held at the floor of 0.2.
        QTest::newRow("floor") << 5 << 0.2;
    }
    void borderFactors() {
        QFETCH(int, borders);
        QFETCH(double, factor);
        QCOMPARE(vision::borderFactor(borders), factor);
    }

    void kernelSizes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("wand");
        QTest::addColumn<int>("contour");
        // In every row both sizes are odd, and the wand's square is larger than the contour's.
        QTest::newRow("1920 wide") << 1920 << 1080 << 23 << 15;
        QTest::newRow("1280 wide") << 1280 << 720 << 15 << 11;
        // Same sizes as 1920 × 1080, because only the longer side counts.
        QTest::newRow("portrait uses the longer side") << 1080 << 1920 << 23 << 15;
        QTest::newRow("1024 mask") << 1024 << 1024 << 13 << 9;
        // Gives the same sizes as the 1024 × 1024 row.
        QTest::newRow("even rounds up to odd") << 1000 << 10 << 13 << 9;
        // Small pictures are held at sizes of 5 and 3.
        QTest::newRow("small floors") << 40 << 30 << 5 << 3;
        QTest::newRow("3840 wide") << 3840 << 2160 << 47 << 31;
    }
    void kernelSizes() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, wand);
        QFETCH(int, contour);
        QCOMPARE(vision::wandKernelSize(width, height), wand);
        QCOMPARE(vision::contourKernelSize(width, height), contour);
    }

    void roundsHalvesUp() {
        QCOMPARE(vision::roundHalfUp(2.5), 3);
        // Halves go toward positive infinity, so −2.5 becomes −2, not −3.
        QCOMPARE(vision::roundHalfUp(-2.5), -2);
        QCOMPARE(vision::roundHalfUp(2.4999), 2);
        // Values beyond the range of int are clamped to INT_MAX instead of overflowing.
        QCOMPARE(vision::roundHalfUp(1e300), INT_MAX);
    }

    // Square regions of a given share of a 1920 × 1080 picture, clicked in their middle.
    void wandAreaLimits_data() {
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("found");
        // 0.1 % is under the wand's 0.2 % floor, and 85 % below is over its 80 % ceiling.
        QTest::newRow("0.1 % is too small") << 0.001 << false;
        QTest::newRow("0.4 % is taken") << 0.004 << true;
        QTest::newRow("40 % is taken") << 0.40 << true;
        QTest::newRow("76 % is taken") << 0.76 << true;
        QTest::newRow("85 % is too large") << 0.85 << false;
    }
    void wandAreaLimits() {
        QFETCH(double, share);
        QFETCH(bool, found);
        const int w = 1920, h = 1080;
        // Same aspect as the picture, so large shares still fit.
        const int rw = int(std::round(w * std::sqrt(share))), rh = int(std::round(h * std::sqrt(share)));
        // Centred, so for 0.004 the region starts at (899, 506).
        const QRect region((w - rw) / 2, (h - rh) / 2, rw, rh);
        const QImage picture = plainRegion(w, h, region, QColor(200, 180, 60));
        // The seed rounds to (960, 540), which is inside every region.
        const auto answer = ask(m_engine, wandRequest(picture, {960.4, 540.4}, 16));
        QVERIFY(answer && !answer->error);
        QCOMPARE(answer->polygon.has_value(), found);
        if (found) {
            QCOMPARE(answer->polygon->size(), 4);
            // Adjusted by −1 because the outline runs through the last pixel inside; for width 121
            // from 899, the vertices span x 899 to 1019.
            QVERIFY(near(bounds(*answer->polygon), QRectF(region).adjusted(0, 0, -1, -1), 3));
        }
    }

    // Clicks all over a busy screenshot: yard, painted slots, grass, borders and corners.
    void wandMatchesThePlainAlgorithm() {
        const QImage picture = yardScreenshot(1280, 720, true);
        const PixelBuffer pixels = readPixels(picture, 1.0);
        const auto* data = reinterpret_cast<const uchar*>(pixels.data.constData());
        int regions = 0;
        // (0, 0) and (1279, 719) are the picture's corners, where a fill reaches its edges at
        // once.
        for (const Point seed : {Point{640, 420}, Point{480, 300}, Point{530, 340}, Point{600, 330}, Point{0, 0},
                                 Point{1279, 719}, Point{400, 200}, Point{900, 500}}) {
            // 8 seeds × 4 tolerances give 32 comparisons, and nullopt answers must match as well.
            for (const double tolerance : {4.0, 16.0, 40.0, 60.0}) {
                const auto engine = vision::wandRegion(data, 1280, 720, seed, tolerance);
                QCOMPARE(engine, plainWand(pixels, seed, tolerance));
                regions += engine.has_value();
            }
        }
        QVERIFY(regions >= 8);  // the comparison covered real outlines, not only nulls
    }

    // A click in an empty bay of a generated yard: in a bay painted on three sides the fill runs
    // out into the lane, and the wand gives the bay alone, closed across its mouth; in a bay
    // painted all round it gives what the plain steps give.
    void wandClickInABay_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("open");
        for (const quint32 seed : {2u, 9u}) {
            QTest::newRow(qPrintable(QStringLiteral("seed %1, closed bays").arg(seed))) << seed << false;
            QTest::newRow(qPrintable(QStringLiteral("seed %1, open bays").arg(seed))) << seed << true;
        }
    }
    void wandClickInABay() {
        QFETCH(quint32, seed);
        QFETCH(bool, open);
        YardOptions options;
        options.openEnded = open ? 1 : 0;
        const GeneratedYard yard = generatedYard(seed, options);
        const PixelBuffer pixels = readPixels(yard.picture, 1.0);
        const auto* data = reinterpret_cast<const uchar*>(pixels.data.constData());
        int clicks = 0;
        for (const YardBay& bay : yard.bays) {
            if (bay.occupied)
                continue;
            // Each empty bay is clicked at the centre of its inside's bounding box.
            const QPointF c = bay.inside.boundingRect().center();
            const auto found = vision::wandRegion(data, pixels.width, pixels.height, {c.x(), c.y()}, 16);
            const QString where = QStringLiteral("row %1, bay %2").arg(bay.row).arg(bay.index);
            if (!open) {
                // Closed bays must give exactly what the plain steps give, nullopt included.
                QVERIFY2(found == plainWand(pixels, {c.x(), c.y()}, 16), qPrintable(where));
                continue;
            }
            QVERIFY2(found, qPrintable(where));
            QPolygonF outline;
            for (const Point& p : *found)
                outline << QPointF(p.x, p.y);
            const double iou = polygonIoU(outline, bay.inside);
            // Open bays must be outlined with an overlap of at least 0.8 with the bay's inside.
            QVERIFY2(iou >= 0.8, qPrintable(where + QStringLiteral(": IoU %1").arg(iou)));
            ++clicks;
        }
        // Only the open-bay rows require at least four bays to have been checked.
        QVERIFY(!open || clicks >= 4);
    }

    // The wand blurs the picture a tile at a time, where its steps first read: over seeded
    // pictures of patches large and small, some reaching the picture's edges and corners, it gives
    // the outline of the steps on the whole picture blurred at once.
    void wandBlurredOnDemandMatchesTheWholePicture_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QSize>("size");
        QTest::newRow("2400 × 1500, seed 1") << 1u << QSize(2400, 1500);
        QTest::newRow("2400 × 1500, seed 2") << 2u << QSize(2400, 1500);
        QTest::newRow("900 × 3000, seed 3") << 3u << QSize(900, 3000);
    }
    void wandBlurredOnDemandMatchesTheWholePicture() {
        QFETCH(quint32, seed);
        QFETCH(QSize, size);
        const int w = size.width(), h = size.height();
        QImage picture = texturedBackground(w, h, seed);
        QRandomGenerator rng(seed);
        // Seeds at three corners and at the middle of the bottom edge, so the first tiles read lie
        // on the picture's edges.
        QList<Point> seeds{{0, 0}, {double(w - 1), double(h - 1)}, {double(w - 1), 0}, {w / 2.0, double(h - 1)}};
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            for (int i = 0; i < 14; ++i) {
                // Sides from a few dozen pixels to past the picture's edge.
                const double pw = w * (0.03 + rng.generateDouble() * (i % 4 == 0 ? 0.9 : 0.2));
                const double ph = h * (0.03 + rng.generateDouble() * (i % 4 == 0 ? 0.9 : 0.2));
                // Starts anywhere, shifted back by a quarter of its size, so a patch can run past
                // any edge.
                const QRectF patch(rng.bounded(w) - pw / 4, rng.bounded(h) - ph / 4, pw, ph);
                // Grey from 90 to 209, with green up to 19 higher and blue up to 19 lower, so
                // patches differ from each other and from the ground.
                const int g = 90 + int(rng.bounded(120u));
                painter.setBrush(QColor(g, g + int(rng.bounded(20u)), g - int(rng.bounded(20u))));
                // Patches 0, 3, 6 and so on are ellipses, and the rest are rectangles.
                if (i % 3)
                    painter.drawRect(patch);
                else
                    painter.drawEllipse(patch);
                const QPointF c = patch.center();
                // Clamped so that a seed stays inside the picture even when its patch runs off it.
                seeds.append({std::clamp(c.x(), 0.0, w - 1.0), std::clamp(c.y(), 0.0, h - 1.0)});
            }
        }
        const PixelBuffer pixels = readPixels(picture, 1.0);
        const auto* data = reinterpret_cast<const uchar*>(pixels.data.constData());
        int regions = 0;
        // 18 seeds × 2 tolerances give 36 comparisons.
        for (const Point at : seeds) {
            for (const double tolerance : {10.0, 45.0}) {
                const auto windowed = vision::wandRegion(data, w, h, at, tolerance);
                QCOMPARE(windowed, plainWand(pixels, at, tolerance));
                regions += windowed.has_value();
            }
        }
        QVERIFY(regions >= 6);  // real outlines were compared, not only nulls
    }

    // The wand's own smoothing against OpenCV's closing and opening, over seeded masks of blobs
    // and specks, some narrower or shorter than the square, and nets of painted lines, which
    // mostly smooth to nothing.
    void smoothingMatchesOpenCv_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("lineWidth");  // 0: blobs
        QTest::newRow("300 × 200, k 5") << QSize(300, 200) << 5 << 0;
        QTest::newRow("300 × 200, k 15") << QSize(300, 200) << 15 << 0;
        QTest::newRow("420 × 610, k 47") << QSize(420, 610) << 47 << 0;
        QTest::newRow("30 × 500, k 47: narrower than the square") << QSize(30, 500) << 47 << 0;
        QTest::newRow("1 × 1, k 3") << QSize(1, 1) << 3 << 0;
        QTest::newRow("lines 8 wide, k 47") << QSize(900, 700) << 47 << 8;
        QTest::newRow("lines 60 wide, k 47: wider than the square") << QSize(900, 700) << 47 << 60;
        QTest::newRow("lines 3 wide, k 15") << QSize(500, 300) << 15 << 3;
    }
    void smoothingMatchesOpenCv() {
        QFETCH(QSize, size);
        QFETCH(int, k);
        QFETCH(int, lineWidth);
        // Seeded from the row's own values, so each row reruns the same masks.
        QRandomGenerator rng(quint32(size.width() * 31 + k + lineWidth));
        const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
        int kept = 0;
        for (int round = 0; round < 20; ++round) {
            cv::Mat mask = cv::Mat::zeros(size.height(), size.width(), CV_8UC1);
            if (lineWidth > 0) {
                // Rows of bays painted at a slant: lines a bay's width apart, ends a bay's depth
                // apart, some running off the mask.
                const double turn = rng.generateDouble() * M_PI / 4;
                // For k 47, the cross lines are 141 apart and reach 282 to either side of the
                // middle line.
                const double pitch = 3 * k, depth = 6 * k;
                const cv::Point2d along(std::cos(turn), std::sin(turn)), across(-along.y, along.x);
                const cv::Point2d origin(rng.bounded(size.width()), rng.bounded(size.height()));
                const auto at = [&](double t, double n) {
                    const cv::Point2d p = origin + t * along + n * across;
                    return cv::Point(int(std::lround(p.x)), int(std::lround(p.y)));
                };
                for (int i = -6; i <= 6; ++i)
                    cv::line(mask, at(i * pitch, -depth), at(i * pitch, depth), cv::Scalar(255), lineWidth);
                for (const double n : {-depth, 0.0, depth})
                    cv::line(mask, at(-6 * pitch, n), at(6 * pitch, n), cv::Scalar(255), lineWidth);
            }
            // Blob masks only: six shapes of up to the mask's own size, alternating between
            // rectangles and ellipses.
            for (int i = 0; lineWidth == 0 && i < 6; ++i) {
                const cv::Point c(rng.bounded(size.width()), rng.bounded(size.height()));
                const cv::Size axes(1 + rng.bounded(size.width()), 1 + rng.bounded(size.height()));
                if (i % 2)
                    cv::ellipse(mask, c, axes / 2, rng.bounded(180), 0, 360, cv::Scalar(255), cv::FILLED);
                else
                    cv::rectangle(mask, cv::Rect(c, axes / 3), cv::Scalar(255), cv::FILLED);
            }
            // Every third blob round flips w × h / 8 random pixels, 7500 of them for 300 × 200,
            // adding specks smaller than the square.
            const int specks = lineWidth == 0 && round % 3 == 0 ? size.width() * size.height() / 8 : 0;
            for (int i = 0; i < specks; ++i)
                mask.at<uint8_t>(rng.bounded(size.height()), rng.bounded(size.width())) ^= 255;
            cv::Mat expected = mask.clone();
            cv::morphologyEx(expected, expected, cv::MORPH_CLOSE, element);
            cv::morphologyEx(expected, expected, cv::MORPH_OPEN, element);
            // Smooths in place; the mask is then compared pixel by pixel with OpenCV's
            // close-then-open result.
            vision::smoothMask(mask.data, mask.cols, mask.rows, k);
            QCOMPARE(cv::countNonZero(mask != expected), 0);
            kept += cv::countNonZero(expected) > 0;
        }
        // Thin lines may smooth away completely, so nonempty results are required only for blobs
        // and for lines wider than the square.
        if (lineWidth == 0 || lineWidth > k)
            QVERIFY(kept > 0);  // not only empty results compared
    }

    // The open-bay cut's distance test against OpenCV's distance transform: the same side of
    // the radius for every pixel, with and without AVX2, over seeded masks of blobs with holes
    // and gaps, rows of any width (whole vectors and remainders), masks without a zero, and radii
    // that fall between the chamfer's steps and on them.
    void distanceComparisonMatchesOpenCv_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<float>("radius");
        QTest::addColumn<bool>("zeros");
        QTest::newRow("1 × 1") << QSize(1, 1) << 0.5f << true;
        QTest::newRow("7 × 3, radius 1") << QSize(7, 3) << 1.f << true;
        QTest::newRow("13 × 40, radius 1.4: a diagonal step") << QSize(13, 40) << 1.4f << true;
        QTest::newRow("64 × 64, radius 6") << QSize(64, 64) << 6.f << true;
        QTest::newRow("301 × 211, radius 27.6") << QSize(301, 211) << 27.6f << true;
        QTest::newRow("517 × 389, radius 54") << QSize(517, 389) << 54.f << true;
        QTest::newRow("250 × 180 without a zero, radius 20") << QSize(250, 180) << 20.f << false;
    }
    void distanceComparisonMatchesOpenCv() {
        QFETCH(QSize, size);
        QFETCH(float, radius);
        QFETCH(bool, zeros);
        QRandomGenerator rng(quint32(size.width() * 7 + size.height()));
        int sides[2] = {0, 0};
        for (int round = 0; round < 12; ++round) {
            // Without zeros the mask is all 255, so no pixel has a zero to measure a distance
            // from.
            cv::Mat mask(size.height(), size.width(), CV_8UC1, cv::Scalar(zeros ? 0 : 255));
            for (int i = 0; zeros && i < 5; ++i) {
                const cv::Point c(rng.bounded(size.width()), rng.bounded(size.height()));
                const cv::Size axes(1 + rng.bounded(size.width()), 1 + rng.bounded(size.height()));
                // Ellipses get values from 1 to 255, since the distance depends only on whether a
                // pixel is zero.
                cv::ellipse(mask, c, axes / 2, rng.bounded(180), 0, 360, cv::Scalar(1 + rng.bounded(255)), cv::FILLED);
            }
            // Holes about two radii apart, so that some pixels lie beyond the radius.
            const int holes = zeros ? int(size.width() * size.height() / (4 * radius * radius)) : 0;
            for (int i = 0; i < holes; ++i)
                mask.at<uint8_t>(rng.bounded(size.height()), rng.bounded(size.width())) = 0;
            cv::Mat distance;
            // The 5 × 5 chamfer approximation of the Euclidean distance; the engine's test must
            // put each pixel on the same side of the radius as this does.
            cv::distanceTransform(mask, distance, cv::DIST_L2, cv::DIST_MASK_5);
            for (const bool beyond : {true, false}) {
                cv::Mat expected;
                cv::compare(distance, radius, expected, beyond ? cv::CMP_GT : cv::CMP_LE);
                for (const bool avx2 : {true, false}) {
                    // Prefilled with 7, which compare never produces, so any pixel the call leaves
                    // unwritten shows up as a mismatch.
                    cv::Mat result(mask.size(), CV_8UC1, cv::Scalar(7));
                    // Both the AVX2 and the plain path are checked for each mask and each
                    // direction of the comparison.
                    vision::compareDistance(mask.data, mask.cols, mask.rows, radius, result.data, beyond, avx2);
                    QCOMPARE(cv::countNonZero(result != expected), 0);
                }
            }
            cv::Mat beyondRadius;
            cv::compare(distance, radius, beyondRadius, cv::CMP_GT);
            const int far = cv::countNonZero(beyondRadius);
            // sides[0] counts rounds that had some pixel within the radius, and sides[1] rounds
            // that had some pixel beyond it.
            sides[0] += far < mask.rows * mask.cols;
            sides[1] += far > 0;
        }
        // Only larger masks with zeros are required to have had both kinds.
        if (zeros && size.width() > 60)
            QVERIFY(sides[0] > 0 && sides[1] > 0);  // pixels on both sides were compared
    }

    // A fill that may stop, against the plain fill of the same picture: the same pixels when it
    // does not stop, and it stops exactly when the whole fill goes past the limits. Many fills
    // of one picture, so that its marks are reused and start over; some too large to smooth,
    // which then compare as filled.
    void fillThatMayStopMatchesThePlainFill() {
        QImage picture = texturedBackground(700, 500, 5);
        QRandomGenerator rng(11);
        {
            QPainter painter(&picture);
            painter.setPen(Qt::NoPen);
            for (int i = 0; i < 40; ++i) {
                const int g = 60 + int(rng.bounded(140u));
                painter.setBrush(QColor(g, g + int(rng.bounded(12u)), g));
                const QRectF patch(rng.bounded(700) - 40, rng.bounded(500) - 40, 20 + rng.bounded(300),
                                   20 + rng.bounded(200));
                if (i % 2)
                    painter.drawRect(patch);
                else
                    painter.drawEllipse(patch);
            }
        }
        const PixelBuffer pixels = readPixels(picture, 1.0);
        const auto* data = reinterpret_cast<const uchar*>(pixels.data.constData());
        // The blur on demand reads tile by tile, interleaved with the fills: each must see what the
        // whole picture's blur gives.
        const vision::WandPicture whole(data, 700, 500);
        const vision::WandPicture onDemand(data, 700, 500, vision::WandPicture::Blur::OnDemand);
        const auto randomRect = [&](int x0, int y0, int w, int h) {
            const int left = x0 + rng.bounded(w), top = y0 + rng.bounded(h);
            return QRect(left, top, 1 + rng.bounded(w), 1 + rng.bounded(h));
        };
        int stopped = 0, same = 0, unsmoothed = 0;
        for (int i = 0; i < 600; ++i) {
            // Over 255 fills each, so that the marks start over.
            const vision::WandPicture& wand = (i / 2) % 2 ? whole : onDemand;
            const vision::WandPicture& plainWand = (i / 5) % 3 ? whole : onDemand;
            // Three fills in four are bounded by a random rectangle that may start up to 50 pixels
            // outside the picture; area is its part inside.
            const QRect bounds = i % 4 ? randomRect(-50, -50, 500, 400) : QRect(0, 0, 700, 500);
            const QRect area = bounds & QRect(0, 0, 700, 500);
            if (area.isEmpty())
                continue;
            const Point seed{double(area.left() + rng.bounded(area.width())),
                             double(area.top() + rng.bounded(area.height()))};
            // Tolerances cycle through 0, 6.5, 16, 40 and 300.
            const double tolerance = std::array{0.0, 6.5, 16.0, 40.0, 300.0}[size_t(i % 5)];
            const qint64 unlimited = std::numeric_limits<qint64>::max();
            // One fill in four gets a random smoothing limit below 30000, so larger fills come
            // back unsmoothed.
            const qint64 smoothUpTo = i % 4 ? unlimited : qint64(rng.bounded(30000));
            // Both pictures must give the same spread at the seed.
            QCOMPARE(onDemand.spread(seed, 2), whole.spread(seed, 2));
            // The fill with no pixel limit and the default stay rectangle is the reference for the
            // fill that may stop.
            const vision::WandPicture::Fill plain = plainWand.fill(seed, tolerance, bounds, unlimited, {}, smoothUpTo);
            const QRect stay = i % 2 ? randomRect(0, 0, 700, 500) : bounds;
            // Six fills in seven get a random pixel limit below 60000, and the rest get none.
            const qint64 most = i % 7 ? qint64(rng.bounded(60000)) : unlimited;
            const vision::WandPicture::Fill early = wand.fill(seed, tolerance, bounds, most, stay, smoothUpTo);
            // A fill stops exactly when the full fill counts more than most or its filled
            // rectangle leaves stay, and in no other case.
            QCOMPARE(early.stopped, plain.reached > most || !stay.contains(plain.filled));
            if (early.stopped) {
                ++stopped;
                // A stopped fill has counted no more than the full fill did.
                QVERIFY(early.reached <= plain.reached);
                continue;
            }
            ++same;
            QCOMPARE(early.filled, plain.filled);
            QCOMPARE(early.reached, plain.reached);
            QCOMPARE(early.window, plain.window);
            // Smoothing happens exactly when the fill reached no more than smoothUpTo.
            QCOMPARE(early.smoothed, plain.reached <= smoothUpTo);
            QCOMPARE(plain.smoothed, early.smoothed);
            QVERIFY(early.mask == plain.mask);
            unsmoothed += !early.smoothed;
        }
        // Each outcome must have been seen often enough for its checks to count.
        QVERIFY(stopped > 50 && same > 50 && unsmoothed > 10);  // every way was compared
    }

    void wandClickOnTheGroundIsTooLarge() {
        // The ground around the 200 × 200 field covers 2073600 − 40000 = 2033600 pixels, about 98
        // % of the picture, over the wand's 80 % limit.
        const QImage picture = plainRegion(1920, 1080, QRect(800, 400, 200, 200), QColor(200, 180, 60));
        const auto answer = ask(m_engine, wandRequest(picture, {10, 10}, 16));
        QVERIFY(answer && !answer->error);
        // A fill that is too large gives no polygon and no error.
        QVERIFY(!answer->polygon.has_value());
    }

    // Two touching grey fields 40 levels apart on a blue ground; the click is in the darker.
    void wandTolerance_data() {
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("0: the equal pixels only") << 0.0 << QRectF(200, 200, 400, 400);
        // 39 is below the 40-level step from 100 to 140, so the lighter field stays out.
        QTest::newRow("39: still one field") << 39.0 << QRectF(200, 200, 400, 400);
        // 60 takes in the lighter field but not the blue ground.
        QTest::newRow("60: both fields") << 60.0 << QRectF(200, 200, 800, 400);
    }
    void wandTolerance() {
        QFETCH(double, tolerance);
        QFETCH(QRectF, expected);
        QImage picture = plainRegion(1280, 800, QRect(200, 200, 400, 400), QColor(100, 100, 100));
        QPainter(&picture).fillRect(QRect(600, 200, 400, 400), QColor(140, 140, 140));
        const auto answer = ask(m_engine, wandRequest(picture, {400, 400}, tolerance));
        QVERIFY(answer && !answer->error);
        QVERIFY(answer->polygon.has_value());
        QVERIFY2(near(bounds(*answer->polygon), expected, 4), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                             .arg(bounds(*answer->polygon).x())
                                                                             .arg(bounds(*answer->polygon).y())
                                                                             .arg(bounds(*answer->polygon).width())
                                                                             .arg(bounds(*answer->polygon).height())));
    }

    void contourOfAMask() {
        const int w = 1024, h = 1024;
        // Drawn in Grayscale8, so each byte is one mask value.
        QImage disc(w, h, QImage::Format_Grayscale8);
        disc.fill(0);
        {
            QPainter p(&disc);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(7, 7, 7));  // any nonzero byte is inside
            p.drawEllipse(QPointF(500, 400), 200, 150);
        }
        QByteArray mask(w * h, '\0');
        for (int y = 0; y < h; ++y)
            memcpy(mask.data() + y * w, disc.constScanLine(y), w);
        EngineMessage m;
        m.type = VisionEngine::contour;
        m.id = 4;
        m.mask = mask;
        m.width = w;
        m.height = h;
        const auto answer = ask(m_engine, m);
        QVERIFY(answer && !answer->error);
        QVERIFY(answer->polygon.has_value());
        // A smooth ellipse keeps at least 8 vertices after simplification.
        QVERIFY(answer->polygon->size() >= 8);
        // Simplified within 0.8 % of the perimeter, so the flat ends may be cut a little.
        QVERIFY(near(bounds(*answer->polygon), QRectF(300, 250, 400, 300), 12));
        // The area must lie within 6 % of π × 200 × 150, about 94248 pixels.
        QVERIFY(std::abs(area(*answer->polygon) / (M_PI * 200 * 150) - 1) < 0.06);

        // A speck under 0.08 % of the mask is nothing.
        mask.fill('\0');
        // 25 × 25 = 625 pixels, below 0.08 % of 1024 × 1024, which is about 839.
        for (int y = 500; y < 525; ++y)
            memset(mask.data() + y * w + 500, 1, 25);
        m.mask = mask;
        // The speck gives a reply without a polygon.
        QVERIFY(!ask(m_engine, m)->polygon.has_value());
    }

    // Bad input: each gets a clear answer, and the engine stays ready for the next request.
    void badInput_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<double>("seedX");
        QTest::addColumn<QString>("error");
        // x = 64 is one past the last column of a 64-wide picture.
        QTest::newRow("seed outside") << VisionEngine::wand << 64 << 48 << 64 * 48 * 4 << 64.0
                                      << "Seed point is outside of image";
        // A NaN seed gets its own error text.
        QTest::newRow("seed not a number")
            << VisionEngine::wand << 64 << 48 << 64 * 48 * 4 << qQNaN() << "点选位置不在图片内";
        // 100 bytes against the 64 × 48 × 4 = 12288 that the size needs.
        QTest::newRow("short buffer") << VisionEngine::detect << 64 << 48 << 100 << 0.0 << "图像数据与尺寸不符";
        QTest::newRow("zero size") << VisionEngine::detect << 0 << 0 << 0 << 0.0 << "图像数据与尺寸不符";
        // INT_MAX × INT_MAX does not fit in an int; the row expects the size error.
        QTest::newRow("INT_MAX × INT_MAX")
            << VisionEngine::detect << INT_MAX << INT_MAX << 4 << 0.0 << "图像数据与尺寸不符";
        // An INT_MAX × 1 mask needs INT_MAX bytes, and only 1 is given.
        QTest::newRow("INT_MAX × 1 mask") << VisionEngine::contour << INT_MAX << 1 << 1 << 0.0 << "图像数据与尺寸不符";
        // Contour masks hold one byte per pixel, so 12288 bytes do not match the 3072 that 64 × 48
        // needs.
        QTest::newRow("mask of the wrong size")
            << VisionEngine::contour << 64 << 48 << 64 * 48 * 4 << 0.0 << "图像数据与尺寸不符";
        // 1 × 1 inputs are valid and give an empty answer with no error.
        QTest::newRow("1 × 1 detect") << VisionEngine::detect << 1 << 1 << 4 << 0.0 << QString();
        QTest::newRow("1 × 1 wand") << VisionEngine::wand << 1 << 1 << 4 << 0.0 << QString();
        QTest::newRow("1 × 1 contour") << VisionEngine::contour << 1 << 1 << 1 << 0.0 << QString();
        QTest::newRow("all-zero mask") << VisionEngine::contour << 300 << 200 << 300 * 200 << 0.0 << QString();
    }
    void badInput() {
        QFETCH(QString, type);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bytes);
        QFETCH(double, seedX);
        QFETCH(QString, error);
        EngineMessage m;
        m.type = type;
        m.id = 9;
        m.width = width;
        m.height = height;
        (type == VisionEngine::contour ? m.mask : m.data) = QByteArray(bytes, '\0');
        m.seed = {seedX, 0};
        m.tolerance = 16;
        const auto answer = ask(m_engine, m);
        QVERIFY(answer);
        QCOMPARE(answer->type, engine_messages::result);
        QCOMPARE(answer->id, 9);
        if (error.isEmpty()) {
            QVERIFY(!answer->error);
            QVERIFY(answer->polygons.isEmpty());
            QVERIFY(!answer->polygon.has_value());
        } else {
            QCOMPARE(answer->error, std::optional<QString>(error));
        }
        // Still ready.
        const auto next = ask(m_engine, pictureRequest(VisionEngine::detect, yardScreenshot(320, 200)));
        QVERIFY(next && !next->error);
    }

    void unknownRequestGetsNoAnswer() {
        EngineMessage m;
        m.type = QStringLiteral("segment");
        m.id = 3;
        // A request type the engine does not know gets no reply at all.
        QVERIFY(!ask(m_engine, m).has_value());
    }
};

QTEST_MAIN(TestVisionEngine)
#include "test_vision_engine.moc"
