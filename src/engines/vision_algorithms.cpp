#include "engines/vision_algorithms.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace tarmelo::vision {

namespace {

using Contour = std::vector<cv::Point>;

cv::Rect toCv(const QRect& r) { return cv::Rect(r.x(), r.y(), r.width(), r.height()); }

// Wraps caller-owned bytes; OpenCV only reads them.
cv::Mat wrap(const uchar* bytes, int width, int height, int type) {
    return cv::Mat(height, width, type, const_cast<uchar*>(bytes));
}

Polygon toPolygon(const Contour& points) {
    Polygon polygon;
    polygon.reserve(qsizetype(points.size()));
    for (const cv::Point& p : points)
        polygon.append(Point{double(p.x), double(p.y)});
    return polygon;
}

// Closing, then opening, with a k × k square: fills pin holes, then drops specks.
void smooth(cv::Mat& binary, int k) {
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
    cv::morphologyEx(binary, binary, cv::MORPH_CLOSE, element);
    cv::morphologyEx(binary, binary, cv::MORPH_OPEN, element);
}

// A square's morphology along the rows of a 0/255 mask, a run of set pixels at a time: a pixel
// is set when any (dilating) or every (eroding) pixel within `r` of it along the row is. Pixels
// off the mask do not count either way, as with OpenCV's default border for both.
void morphologyRows(const cv::Mat& in, cv::Mat& out, int r, bool erode) {
    const int w = in.cols;
    out.create(in.size(), CV_8UC1);
    for (int y = 0; y < in.rows; ++y) {
        const uint8_t* s = in.ptr<uint8_t>(y);
        uint8_t* d = out.ptr<uint8_t>(y);
        std::fill(d, d + w, uint8_t(0));
        int x = 0;
        while (x < w) {
            while (x < w && !s[x])
                ++x;
            if (x == w)
                break;
            const int a = x;
            while (x < w && s[x])
                ++x;
            const int b = x - 1;
            // Eroding keeps a run's pixels whose whole reach lies in it, the mask's ends
            // counting as inside.
            const int from = erode ? (a == 0 ? 0 : a + r) : std::max(0, a - r);
            const int to = erode ? (b == w - 1 ? w - 1 : b - r) : std::min(w - 1, b + r);
            if (from <= to)
                std::fill(d + from, d + to + 1, uint8_t(255));
        }
    }
}

struct Largest {
    const Contour* contour = nullptr;
    double area = 0;
};

// The contour of largest area; the first one wins a tie.
Largest largestContour(const std::vector<Contour>& contours) {
    Largest best;
    for (const Contour& c : contours) {
        const double area = cv::contourArea(c);
        if (!best.contour || area > best.area)
            best = Largest{&c, area};
    }
    return best;
}

Polygon simplified(const Contour& contour, double epsilonShare) {
    Contour approx;
    cv::approxPolyDP(contour, approx, epsilonShare * cv::arcLength(contour, true), true);
    return toPolygon(approx);
}

}  // namespace

namespace {

// Whether the wand's smoothing (half side r) leaves nothing of a 0/255 mask, told on blocks a
// quarter of r wide, so that a net of thin lines is not smoothed at all. The opening keeps a
// pixel only if the closing holds a whole square around some pixel, and the closing holds that
// only if every pixel of the square twice as large lies within r of the mask (within the mask's
// bounds, as the smoothing sees them). On blocks: the blocks within r of a set one stand for the
// pixels within r of the mask, and the square twice as large around any pixel of a block meets
// every block up to 2r ÷ block side away. False means the smoothing may keep something.
bool smoothsToNothing(const uint8_t* mask, int w, int h, int r) {
    const int b = std::max(1, r / 4);
    int gw = (w + b - 1) / b;
    int gh = (h + b - 1) / b;
    std::vector<uint8_t> grid(size_t(gw) * size_t(gh), 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = mask + size_t(y) * size_t(w);
        uint8_t* cells = grid.data() + size_t(y / b) * size_t(gw);
        for (int x = 0; x < w;) {
            const auto* hit = static_cast<const uint8_t*>(std::memchr(row + x, 255, size_t(w - x)));
            if (!hit)
                break;
            const int at = int(hit - row);
            cells[at / b] = 1;
            x = (at / b + 1) * b;  // the rest of this block adds nothing
        }
    }
    // Blocks within `reach` blocks of a set one (any), or with every block that near set (all);
    // blocks off the grid count either way, as pixels off the mask do for the smoothing.
    std::vector<uint8_t> other(grid.size());
    std::vector<int> before;  // set blocks left of each in a row
    const auto pass = [&](int reach, bool all) {
        before.assign(size_t(gw) + 1, 0);
        for (int y = 0; y < gh; ++y) {
            const uint8_t* row = grid.data() + size_t(y) * size_t(gw);
            for (int x = 0; x < gw; ++x)
                before[size_t(x) + 1] = before[size_t(x)] + row[x];
            for (int x = 0; x < gw; ++x) {
                const int lo = std::max(0, x - reach);
                const int hi = std::min(gw, x + reach + 1);
                const int set = before[size_t(hi)] - before[size_t(lo)];
                other[size_t(x) * size_t(gh) + size_t(y)] = all ? set == hi - lo : set > 0;  // transposed
            }
        }
        std::swap(grid, other);
        std::swap(gw, gh);
    };
    const int near = (r + b - 1) / b;
    const int square = 2 * r / b;
    pass(near, false);
    pass(near, false);
    pass(square, true);
    pass(square, true);
    return std::none_of(grid.begin(), grid.end(), [](uint8_t v) { return v != 0; });
}

}  // namespace

void smoothMask(uint8_t* mask, int width, int height, int k) {
    if (width <= 0 || height <= 0 || k <= 1)
        return;
    const int r = k / 2;
    if (smoothsToNothing(mask, width, height, r)) {
        std::fill(mask, mask + size_t(width) * size_t(height), uint8_t(0));
        return;
    }
    // Closing (dilate, erode), then opening (erode, dilate). A square is a row's reach, then a
    // column's (rows of the transposed mask), in either order; two erosions of the rows in a
    // row are one of twice the reach.
    cv::Mat m(height, width, CV_8UC1, mask);
    cv::Mat a, b;
    morphologyRows(m, a, r, false);
    cv::transpose(a, b);
    morphologyRows(b, a, r, false);
    morphologyRows(a, b, r, true);
    cv::transpose(b, a);
    morphologyRows(a, b, 2 * r, true);
    cv::transpose(b, a);
    morphologyRows(a, b, r, true);
    morphologyRows(b, a, r, false);
    cv::transpose(a, b);
    morphologyRows(b, m, r, false);
}

int roundHalfUp(double value) {
    const double r = std::floor(value + 0.5);
    if (!(r > double(INT_MIN)))
        return INT_MIN;
    if (!(r < double(INT_MAX)))
        return INT_MAX;
    return int(r);
}

int wandKernelSize(int width, int height) { return std::max(5, roundHalfUp(0.012 * std::max(width, height))) | 1; }

int contourKernelSize(int width, int height) { return std::max(3, roundHalfUp(0.008 * std::max(width, height))) | 1; }

double borderFactor(int borders) { return std::max(0.2, 1 - 0.18 * borders); }

QList<YardCandidate> yardCandidates(const uchar* rgba, int width, int height) {
    const cv::Mat picture = wrap(rgba, width, height, CV_8UC4);
    const double n = double(width) * height;

    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_RGBA2GRAY);

    // Local variance over 15 × 15: low on smooth asphalt and concrete, high on grass and clutter.
    cv::Mat variance;
    {
        cv::Mat g, mean, meanOfSquares;
        grey.convertTo(g, CV_32F);
        const cv::Size box(15, 15);
        cv::boxFilter(g, mean, CV_32F, box, cv::Point(-1, -1), true, cv::BORDER_DEFAULT);
        cv::boxFilter(g.mul(g), meanOfSquares, CV_32F, box, cv::Point(-1, -1), true, cv::BORDER_DEFAULT);
        variance = meanOfSquares - mean.mul(mean);
    }
    cv::Mat smooth8;
    cv::normalize(variance, variance, 0, 255, cv::NORM_MINMAX);
    variance.convertTo(smooth8, CV_8U);
    variance.release();

    cv::Mat binary;
    cv::threshold(smooth8, binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    smooth8.release();
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9));
    cv::morphologyEx(binary, binary, cv::MORPH_OPEN, element);
    cv::morphologyEx(binary, binary, cv::MORPH_CLOSE, element);

    std::vector<Contour> contours;
    cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    binary.release();

    const double diagonal = std::hypot(double(width), double(height));
    QList<YardCandidate> kept;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const Contour& contour = contours[i];
        const double area = cv::contourArea(contour);
        if (area < 0.015 * n || area > 0.92 * n)
            continue;
        const double perimeter = cv::arcLength(contour, true);
        if (perimeter <= 0 || 4 * std::numbers::pi * area / (perimeter * perimeter) < 0.08)
            continue;

        const cv::Rect box = cv::boundingRect(contour);
        const int borders = int(box.x <= 2) + int(box.y <= 2) + int(box.x + box.width >= width - 2)
                            + int(box.y + box.height >= height - 2);
        if (borders == 4)
            continue;

        Contour approx;
        cv::approxPolyDP(contour, approx, 0.02 * perimeter, true);
        if (approx.size() < 4 || approx.size() > 14)
            continue;

        const double share = area / n;
        const double d = std::hypot(box.x + box.width / 2.0 - width / 2.0, box.y + box.height / 2.0 - height / 2.0);
        const double centrality = 1 - std::min(1.0, 1.6 * d / diagonal);
        const double extent = area / (double(box.width) * box.height);

        // Mean grey of the filled interior; only the bounding box needs a mask.
        cv::Mat interior = cv::Mat::zeros(box.size(), CV_8UC1);
        cv::drawContours(interior, contours, int(i), cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(), INT_MAX,
                         -box.tl());
        const double tone = cv::mean(grey(box), interior)[0];
        const double toneFit = 1 - std::min(1.0, std::abs(tone - 110) / 130);

        const double score =
            share * (0.35 + 0.65 * centrality) * (0.6 + 0.4 * extent) * borderFactor(borders) * (0.6 + 0.4 * toneFit);
        kept.append(YardCandidate{toPolygon(approx), score, borders});
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const YardCandidate& a, const YardCandidate& b) { return a.score > b.score; });
    return kept;
}

QList<Polygon> detectYards(const uchar* rgba, int width, int height) {
    const QList<YardCandidate> candidates = yardCandidates(rgba, width, height);
    QList<Polygon> best;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, candidates.size()); ++i)
        best.append(candidates[i].polygon);
    return best;
}

namespace {
// The blur on demand works in tiles of this many pixels square (a power of two).
constexpr int kTileShift = 7;
constexpr int kTileMask = (1 << kTileShift) - 1;

// Which tiles of a picture blurred on demand are done (blurred, marks cleared), seen from an area
// of it: `prepare` does a tile's work, given one of its pixels in the picture.
struct TileView {
    const uint8_t* done = nullptr;
    int tilesWide = 0;
    cv::Point origin;  // the area's top-left corner in the picture
    std::function<void(int x, int y)> prepare;
    static constexpr uint8_t kAll = 3;
    // Makes the pixels x0 to x1 of the area's row y ready to read.
    void cover(int y, int x0, int x1) const {
        const int py = y + origin.y;
        const uint8_t* row = done + size_t(py >> kTileShift) * size_t(tilesWide);
        for (int tx = (x0 + origin.x) >> kTileShift; tx <= (x1 + origin.x) >> kTileShift; ++tx) {
            if (row[tx] != kAll)
                prepare(std::max(x0 + origin.x, tx << kTileShift), py);
        }
    }
};

// Each thread keeps the memory of its last picture blurred on demand for the next one, up to this
// size (a 4K screenshot needs 33 MB): a click then writes to pages already mapped. Fresh pages
// cost more than the whole fill of a bay on a virtual machine. Larger pictures give theirs back.
constexpr size_t kKeptScratch = size_t(64) << 20;

struct Scratch {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    bool lent = false;
};
thread_local Scratch threadScratch;

// `size` bytes, left as they are: the thread's kept block when it is free and large enough to
// keep, else a block of its own. A lease ends on the thread that took it, as a picture does.
class ScratchLease {
public:
    explicit ScratchLease(size_t size) {
        Scratch& kept = threadScratch;
        if (kept.lent || size > kKeptScratch) {
            m_own.reset(new uint8_t[size]);
            data = m_own.get();
            return;
        }
        if (kept.size < size) {
            kept.bytes.reset();
            kept.bytes.reset(new uint8_t[size]);
            kept.size = size;
        }
        kept.lent = true;
        m_kept = &kept;
        data = kept.bytes.get();
    }
    ~ScratchLease() {
        if (m_kept)
            m_kept->lent = false;
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    uint8_t* data = nullptr;

private:
    Scratch* m_kept = nullptr;
    std::unique_ptr<uint8_t[]> m_own;
};
}  // namespace

struct WandPicture::Impl {
    cv::Mat rgb;  // blurred; with the blur on demand, only in tiles done
    int width = 0, height = 0;
    int k = 0;  // the smoothing kernel of this picture's size
    // The pixels a fill that may stop has taken, marked with that fill's number: no clearing
    // between fills, only once every 255 of them. Zeroed by calloc, so that the pages no fill
    // reaches are never touched; with the blur on demand, cleared a tile at a time, as the tile
    // is first read.
    uint8_t* taken = nullptr;
    std::unique_ptr<uint8_t, decltype(&std::free)> zeroedTaken{nullptr, &std::free};
    uint8_t fillNumber = 0;
    std::optional<ScratchLease> scratch;  // the blur on demand's picture and marks
    // The blur on demand: the picture it reads, and what is done in each tile of kTile² pixels
    // (nothing of it when the whole picture was blurred at once).
    const uchar* rgba = nullptr;
    enum : uint8_t { kBlurred = 1, kMarksClear = 2 };
    static_assert((kBlurred | kMarksClear) == TileView::kAll);
    std::vector<uint8_t> tiles;
    int tilesWide = 0;
    cv::Mat tileRgb, tileBlurred;
    // The planes an open bay's window is worked out in, kept from one probe to the next: a box
    // looks at hundreds of windows, and fresh planes of that size would each be paged in anew.
    std::array<cv::Mat, 8> planes;
    std::vector<uint32_t> distances;  // chamferCompare's, likewise
    // The top-left `size` of plane `i`, grown to hold it when needed; its old contents remain.
    cv::Mat plane(size_t i, cv::Size size, int type) {
        cv::Mat& p = planes.at(i);
        if (p.type() != type || p.rows < size.height || p.cols < size.width)
            p.create(std::max(p.rows, size.height), std::max(p.cols, size.width), type);
        return p(cv::Rect(cv::Point(), size));
    }

    // Does `need` (blurring, clearing the marks) in the tiles that meet the pixels from (x0, y0)
    // to (x1, y1), where not done yet.
    void prepare(int x0, int y0, int x1, int y1, uint8_t need = kBlurred | kMarksClear) {
        if (tiles.empty())
            return;
        x0 = std::max(x0, 0) >> kTileShift;
        y0 = std::max(y0, 0) >> kTileShift;
        x1 = std::min(x1, width - 1) >> kTileShift;
        y1 = std::min(y1, height - 1) >> kTileShift;
        for (int ty = y0; ty <= y1; ++ty) {
            for (int tx = x0; tx <= x1; ++tx) {
                uint8_t& done = tiles[size_t(ty) * size_t(tilesWide) + size_t(tx)];
                if ((done & need) == need)
                    continue;
                const cv::Rect tile = cv::Rect(tx << kTileShift, ty << kTileShift, 1 << kTileShift, 1 << kTileShift)
                                      & cv::Rect(0, 0, width, height);
                if ((need & ~done) & kBlurred)
                    blur(tile);
                if ((need & ~done) & kMarksClear) {
                    for (int y = tile.y; y < tile.y + tile.height; ++y)
                        std::memset(taken + size_t(y) * size_t(width) + size_t(tile.x), 0, size_t(tile.width));
                }
                done |= need;
            }
        }
    }
    void prepare(const cv::Rect& r, uint8_t need = kBlurred | kMarksClear) {
        prepare(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1, need);
    }
    // The blur reads two pixels past the tile: converted and blurred with it, as a picture of its
    // own whose edges are the whole picture's where they meet, they give the tile the values a
    // blur of the whole picture gives it.
    void blur(const cv::Rect& tile) {
        const cv::Rect read =
            cv::Rect(tile.x - 2, tile.y - 2, tile.width + 4, tile.height + 4) & cv::Rect(0, 0, width, height);
        cv::cvtColor(wrap(rgba, width, height, CV_8UC4)(read), tileRgb, cv::COLOR_RGBA2RGB);
        cv::GaussianBlur(tileRgb, tileBlurred, cv::Size(5, 5), 0, 0, cv::BORDER_DEFAULT);
        tileBlurred(tile - read.tl()).copyTo(rgb(tile));
    }
};

namespace {

struct Span {
    int y, left, right;
};

struct SpanFill {
    cv::Rect filled;  // of what was taken
    qint64 reached = 0;
    bool stopped = false;
};

// The fill cv::floodFill makes with a fixed range and eight neighbours (each channel within the
// tolerance's whole part of the seed's), taken a run of pixels at a time, and stopped as soon as
// it has more than `most` pixels or one outside `stay`. `rgb` is the area filled, `taken` the
// marks at its top-left corner, `stride` apart from row to row. Where the picture is blurred on
// demand, `tiles` makes each row's pixels ready before they are read: a whole run of a row the
// fill looks along, or the first pixel of each tile a run reaches into.
SpanFill spanFill(const cv::Mat& rgb, uint8_t* taken, size_t stride, uint8_t mark, cv::Point seed, int range,
                  qint64 most, const cv::Rect& stay, const TileView* tiles) {
    const int w = rgb.cols;
    const int h = rgb.rows;
    const int column = tiles ? tiles->origin.x : 0;
    if (tiles)
        tiles->cover(seed.y, seed.x, seed.x);
    const uchar* s = rgb.ptr<uchar>(seed.y) + 3 * seed.x;
    const int c0 = s[0], c1 = s[1], c2 = s[2];
    const auto free = [&](const uchar* row, const uint8_t* marks, int x) {
        const uchar* p = row + 3 * x;
        return marks[x] != mark && std::abs(p[0] - c0) <= range && std::abs(p[1] - c1) <= range
               && std::abs(p[2] - c2) <= range;
    };
    SpanFill out;
    int minX = seed.x, maxX = seed.x, minY = seed.y, maxY = seed.y;
    std::vector<Span> pending;
    // Takes the run through (x, y), which is free; false once the fill must stop.
    const auto take = [&](int y, int x) {
        const uchar* row = rgb.ptr<uchar>(y);
        uint8_t* marks = taken + size_t(y) * stride;
        int left = x, right = x;
        if (tiles) {
            for (; left > 0; --left) {
                if (((left - 1 + column) & kTileMask) == kTileMask)
                    tiles->cover(y, left - 1, left - 1);
                if (!free(row, marks, left - 1))
                    break;
            }
            for (; right + 1 < w; ++right) {
                if (((right + 1 + column) & kTileMask) == 0)
                    tiles->cover(y, right + 1, right + 1);
                if (!free(row, marks, right + 1))
                    break;
            }
        } else {
            while (left > 0 && free(row, marks, left - 1))
                --left;
            while (right + 1 < w && free(row, marks, right + 1))
                ++right;
        }
        std::fill(marks + left, marks + right + 1, mark);
        out.reached += right - left + 1;
        minX = std::min(minX, left);
        maxX = std::max(maxX, right);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        if (out.reached > most || left < stay.x || right >= stay.x + stay.width || y < stay.y
            || y >= stay.y + stay.height)
            return false;
        pending.push_back({y, left, right});
        return true;
    };
    bool going = take(seed.y, seed.x);
    while (going && !pending.empty()) {
        const Span span = pending.back();
        pending.pop_back();
        for (const int y : {span.y - 1, span.y + 1}) {
            if (y < 0 || y >= h)
                continue;
            const uchar* row = rgb.ptr<uchar>(y);
            const uint8_t* marks = taken + size_t(y) * stride;
            // Eight neighbours: the runs touching this one diagonally count too.
            const int last = std::min(w - 1, span.right + 1);
            if (tiles)
                tiles->cover(y, std::max(0, span.left - 1), last);
            for (int x = std::max(0, span.left - 1); going && x <= last; ++x) {
                if (!free(row, marks, x))
                    continue;
                going = take(y, x);
                x = pending.empty() ? x : pending.back().right + 1;  // the pixel after a run is not free
            }
            if (!going)
                break;
        }
    }
    out.filled = cv::Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
    out.stopped = !going;
    return out;
}

}  // namespace

WandPicture::WandPicture(const uchar* rgba, int width, int height, Blur blur) : d(std::make_unique<Impl>()) {
    d->width = width;
    d->height = height;
    d->k = wandKernelSize(width, height);
    if (blur == Blur::OnDemand && width > 0 && height > 0) {
        d->rgba = rgba;
        const size_t pixels = size_t(width) * size_t(height);
        d->scratch.emplace(4 * pixels);
        d->rgb = cv::Mat(height, width, CV_8UC3, d->scratch->data);
        d->taken = d->scratch->data + 3 * pixels;
        d->tilesWide = ((width - 1) >> kTileShift) + 1;
        d->tiles.assign(size_t(d->tilesWide) * size_t(((height - 1) >> kTileShift) + 1), 0);
        return;
    }
    // The blur goes to a buffer of its own: in place, OpenCV copies its input first.
    cv::Mat rgb;
    cv::cvtColor(wrap(rgba, width, height, CV_8UC4), rgb, cv::COLOR_RGBA2RGB);
    cv::GaussianBlur(rgb, d->rgb, cv::Size(5, 5), 0, 0, cv::BORDER_DEFAULT);
}

WandPicture::~WandPicture() = default;

int WandPicture::width() const { return d->width; }
int WandPicture::height() const { return d->height; }
int WandPicture::kernel() const { return d->k; }

WandPicture::Fill WandPicture::fill(Point seed, double tolerance, const QRect& bounds, qint64 maxReached,
                                    const std::optional<QRect>& stayWithin, qint64 smoothUpTo) const {
    if (!std::isfinite(seed.x) || !std::isfinite(seed.y))
        throw std::invalid_argument("点选位置不在图片内");
    const cv::Rect area = toCv(bounds & QRect(0, 0, d->width, d->height));
    const cv::Point at(roundHalfUp(seed.x) - area.x, roundHalfUp(seed.y) - area.y);
    cv::Mat rgb = d->rgb(area);  // a fill keeps inside the view

    Fill out;
    cv::Mat frame;             // cv::floodFill's mask, with a frame of one pixel around the area
    uint8_t* taken = nullptr;  // or the marks of a fill that may stop, at the area's corner
    const size_t stride = size_t(d->width);
    cv::Rect filled;
    // A fill that may stop runs on its own; anything cv::floodFill refuses (a seed off the area, a
    // negative or unknown tolerance) goes to it for its error.
    if (stayWithin && at.inside(cv::Rect(0, 0, area.width, area.height)) && tolerance >= 0) {
        const size_t size = size_t(d->width) * size_t(d->height);
        if (!d->taken) {
            d->zeroedTaken.reset(static_cast<uint8_t*>(std::calloc(size, 1)));
            d->taken = d->zeroedTaken.get();
            if (!d->taken)
                throw std::bad_alloc();
        }
        if (++d->fillNumber == 0) {
            if (d->tiles.empty())
                std::fill(d->taken, d->taken + size, uint8_t(0));
            for (uint8_t& done : d->tiles)
                done &= uint8_t(~Impl::kMarksClear);
            d->fillNumber = 1;
        }
        taken = d->taken + size_t(area.y) * stride + size_t(area.x);
        const int range = tolerance >= 255 ? 255 : int(std::floor(tolerance));
        const cv::Rect stay = toCv(*stayWithin) - area.tl();
        std::optional<TileView> tiles;
        if (!d->tiles.empty()) {
            tiles.emplace(
                TileView{d->tiles.data(), d->tilesWide, area.tl(), [this](int x, int y) { d->prepare(x, y, x, y); }});
        }
        const SpanFill span =
            spanFill(rgb, taken, stride, d->fillNumber, at, range, maxReached, stay, tiles ? &*tiles : nullptr);
        filled = span.filled;
        out.filled = QRect(filled.x + area.x, filled.y + area.y, filled.width, filled.height);
        out.reached = span.reached;
        out.stopped = span.stopped;
        if (out.stopped)
            return out;
    } else {
        // Fixed range: every pixel is compared with the seed's own colour, not its neighbour's.
        d->prepare(area);
        frame = cv::Mat::zeros(area.height + 2, area.width + 2, CV_8UC1);
        const cv::Scalar range = cv::Scalar::all(tolerance);
        const int flags = 8 | (255 << 8) | cv::FLOODFILL_MASK_ONLY | cv::FLOODFILL_FIXED_RANGE;
        const int reached = cv::floodFill(rgb, frame, at, cv::Scalar::all(255), &filled, range, range, flags);
        out.filled = QRect(filled.x + area.x, filled.y + area.y, filled.width, filled.height);
        out.reached = reached;
        if (reached > maxReached)
            return out;  // not worth smoothing: the caller has no use for a region this large
    }

    // Closing and opening set nothing further than the square's side less one from the filled
    // pixels (each dilation reaches half a side), and within that window see all they would in
    // the whole area: only that window is smoothed, the same outline at a fraction of the cost
    // on 4K pictures. The copy leaves out the frame that floodFill marks around the mask.
    const int k = d->k;
    const int m = 2 * (k / 2);
    cv::Rect window(filled.x - m, filled.y - m, filled.width + 2 * m, filled.height + 2 * m);
    window &= cv::Rect(0, 0, area.width, area.height);
    out.window = QRect(window.x + area.x, window.y + area.y, window.width, window.height);
    out.mask.assign(size_t(window.width) * size_t(window.height), 0);
    cv::Mat region(window.height, window.width, CV_8UC1, out.mask.data());
    if (taken) {
        d->prepare(window + area.tl(), Impl::kMarksClear);  // marks in tiles no fill has read
        const cv::Mat marks(window.height, window.width, CV_8UC1, taken + size_t(window.y) * stride + size_t(window.x),
                            stride);
        cv::compare(marks, cv::Scalar(d->fillNumber), region, cv::CMP_EQ);
    } else {
        frame(window + cv::Point(1, 1)).copyTo(region);
        frame.release();
    }
    if (out.reached <= smoothUpTo) {
        smoothMask(out.mask.data(), window.width, window.height, k);
        out.smoothed = true;
    }
    return out;
}

namespace {

// A bay open at one end. Its width is the shortest chord through the seed among this many
// directions (half a turn): within 4° of the true one, under half a percent longer.
constexpr int kChordDirections = 24;
// Bays are narrower than this share of the picture's longer side (they are about 3 % to 5 %
// wide in a screenshot of a yard); a wider chord is open ground.
constexpr double kWidestBay = 0.08;
// The disc that tells the bay from the lane, in bay widths: wide enough that the bay's few
// pixels of ragged paint do not let it in, narrow enough to pass through a lane a little wider
// than a bay.
constexpr double kLaneDisc = 1.2;
// How far from the seed the bay can reach, in bay widths: a bay is at most about 2.6 widths deep,
// and the lane beyond its mouth needs room for the disc.
constexpr double kBayWindow = 3.5;
// A fill of no more than this many squares of the bay's width holds no lane: the bay is closed.
constexpr double kClosedBay = 4;
// A bay's sides, in widths at the seed: across about one, along between a short bay's and a
// long one's, with room for paint worn at the edges.
constexpr double kLeastAcross = 0.75;
constexpr double kMostAcross = 1.35;
constexpr double kLeastAlong = 1.2;
constexpr double kMostAlong = 3.2;
// The mouth: at least this share of a width of the bay's edge meets the lane, and all of it
// lies at one end, beyond this share of the bay's length from its middle.
constexpr double kLeastMouth = 0.3;
constexpr double kMouthEnd = 0.25;
// Without room for the disc, the mouth is where the fill runs on across the bay's axis past this
// many widths in all, for this many steps running (not a nick in worn paint).
constexpr double kMouthChord = 1.5;
constexpr int kMouthSteps = 3;
// Closing a bay across its mouth takes at most this share of it: the lane the hull took in.
constexpr double kMostCut = 0.15;
// A side line is looked for at this many points over this share of the bay's length, and the
// ground beyond it within this share of the bay's width (a line is far narrower).
constexpr int kLineSamples = 7;
constexpr double kSampledLength = 0.7;
constexpr double kLineSearch = 0.3;

}  // namespace

namespace {

// The steps from the two rows before into `t`, as many pixels as whole vectors hold (the count
// returned): into `t` as it is when `keep`, else in place of it.
int fromRows(const uint32_t* far2, const uint32_t* far1, uint32_t* t, int w, uint32_t knight, uint32_t diag,
             uint32_t hv, bool keep = false) {
    int x = 0;
#if CV_SIMD
    const int lanes = cv::v_uint32::nlanes;
    const cv::v_uint32 vk = cv::vx_setall_u32(knight), vd = cv::vx_setall_u32(diag), vh = cv::vx_setall_u32(hv);
    for (; x + lanes <= w; x += lanes) {
        const cv::v_uint32 a = cv::v_min(cv::v_min(cv::vx_load(far2 + x - 1), cv::vx_load(far2 + x + 1)),
                                         cv::v_min(cv::vx_load(far1 + x - 2), cv::vx_load(far1 + x + 2)))
                               + vk;
        const cv::v_uint32 b = cv::v_min(cv::vx_load(far1 + x - 1), cv::vx_load(far1 + x + 1)) + vd;
        cv::v_uint32 v = cv::v_min(cv::v_min(a, b), cv::vx_load(far1 + x) + vh);
        if (keep)
            v = cv::v_min(v, cv::vx_load(t + x));
        cv::v_store(t + x, v);
    }
#endif
    return x;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) inline __m256i load8(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The same two steps eight pixels at a time, for processors with AVX2 (the build itself may
// assume only SSE2, which has no least of unsigned 32-bit lanes and makes do with a few steps
// for each).
#define TARMELO_CHAMFER_AVX2 1
__attribute__((target("avx2"))) int fromRowsAvx2(const uint32_t* far2, const uint32_t* far1, uint32_t* t, int w,
                                                 uint32_t knight, uint32_t diag, uint32_t hv, bool keep) {
    const __m256i vk = _mm256_set1_epi32(int(knight)), vd = _mm256_set1_epi32(int(diag)),
                  vh = _mm256_set1_epi32(int(hv));
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256i a = _mm256_add_epi32(_mm256_min_epu32(_mm256_min_epu32(load8(far2 + x - 1), load8(far2 + x + 1)),
                                                            _mm256_min_epu32(load8(far1 + x - 2), load8(far1 + x + 2))),
                                           vk);
        const __m256i b = _mm256_add_epi32(_mm256_min_epu32(load8(far1 + x - 1), load8(far1 + x + 1)), vd);
        __m256i v = _mm256_min_epu32(_mm256_min_epu32(a, b), _mm256_add_epi32(load8(far1 + x), vh));
        if (keep)
            v = _mm256_min_epu32(v, load8(t + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + x), v);
    }
    return x;
}

// Forwards, the least over the eight pixels so far and the one before them, each with its steps:
// lanes shifted up by one, two and four, the gap filled with `far`.
__attribute__((target("avx2"))) int alongRowAvx2(uint32_t* t, int w, uint32_t hv, uint32_t far, bool forwards) {
    const __m256i beyond = _mm256_set1_epi32(int(far));
    const __m256i one = _mm256_set1_epi32(int(hv)), two = _mm256_set1_epi32(int(2 * hv)),
                  four = _mm256_set1_epi32(int(4 * hv));
    const int whole = w / 8 * 8;
    if (forwards) {
        const __m256i up1 = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
        const __m256i up2 = _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5);
        const __m256i up4 = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 3);
        const __m256i ramp = _mm256_setr_epi32(int(hv), int(2 * hv), int(3 * hv), int(4 * hv), int(5 * hv), int(6 * hv),
                                               int(7 * hv), int(8 * hv));
        for (int x = 0; x < whole; x += 8) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + x));
            v = _mm256_min_epu32(
                v, _mm256_add_epi32(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, up1), beyond, 0x01), one));
            v = _mm256_min_epu32(
                v, _mm256_add_epi32(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, up2), beyond, 0x03), two));
            v = _mm256_min_epu32(
                v, _mm256_add_epi32(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, up4), beyond, 0x0f), four));
            v = _mm256_min_epu32(v, _mm256_add_epi32(_mm256_set1_epi32(int(t[x - 1])), ramp));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + x), v);
        }
        for (int x = whole; x < w; ++x)
            t[x] = std::min(t[x], t[x - 1] + hv);
        return w;
    }
    const __m256i down1 = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7);
    const __m256i down2 = _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 7, 7);
    const __m256i down4 = _mm256_setr_epi32(4, 5, 6, 7, 7, 7, 7, 7);
    const __m256i ramp = _mm256_setr_epi32(int(8 * hv), int(7 * hv), int(6 * hv), int(5 * hv), int(4 * hv), int(3 * hv),
                                           int(2 * hv), int(hv));
    for (int x = w - 1; x >= whole; --x)
        t[x] = std::min(t[x], t[x + 1] + hv);
    for (int x = whole - 8; x >= 0; x -= 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + x));
        v = _mm256_min_epu32(
            v, _mm256_add_epi32(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, down1), beyond, 0x80), one));
        v = _mm256_min_epu32(
            v, _mm256_add_epi32(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, down2), beyond, 0xc0), two));
        v = _mm256_min_epu32(
            v, _mm256_add_epi32(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, down4), beyond, 0xf0), four));
        v = _mm256_min_epu32(v, _mm256_add_epi32(_mm256_set1_epi32(int(t[x + 8])), ramp));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + x), v);
    }
    return w;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Along a row, each distance becomes the least of itself and its neighbour's plus one step:
// forwards (from the left) or backwards. `t[-1]` and `t[w]` hold the distance beyond the row.
// The vector form takes four pixels at once, as the least over all earlier pixels of the row of
// their distance plus one step per pixel between: what the pixel-by-pixel form amounts to,
// except among values past `far`, which both leave past it.
void alongRow(uint32_t* t, int w, uint32_t hv, uint32_t far, bool forwards) {
    int x = 0;
#if CV_SIMD128
    const cv::v_uint32x4 beyond = cv::v_setall_u32(far);
    const cv::v_uint32x4 one = cv::v_setall_u32(hv), two = cv::v_setall_u32(2 * hv);
    const int whole = w / 4 * 4;
    if (forwards) {
        const cv::v_uint32x4 ramp(hv, 2 * hv, 3 * hv, 4 * hv);
        for (; x < whole; x += 4) {
            cv::v_uint32x4 v = cv::v_load(t + x);
            v = cv::v_min(v, cv::v_rotate_left<1>(v, beyond) + one);
            v = cv::v_min(v, cv::v_rotate_left<2>(v, beyond) + two);
            v = cv::v_min(v, cv::v_setall_u32(t[x - 1]) + ramp);
            cv::v_store(t + x, v);
        }
    } else {
        const cv::v_uint32x4 ramp(4 * hv, 3 * hv, 2 * hv, hv);
        for (int e = w - 1; e >= whole; --e)
            t[e] = std::min(t[e], t[e + 1] + hv);
        for (int e = whole - 4; e >= 0; e -= 4) {
            cv::v_uint32x4 v = cv::v_load(t + e);
            v = cv::v_min(v, cv::v_rotate_right<1>(v, beyond) + one);
            v = cv::v_min(v, cv::v_rotate_right<2>(v, beyond) + two);
            v = cv::v_min(v, cv::v_setall_u32(t[e + 4]) + ramp);
            cv::v_store(t + e, v);
        }
        return;
    }
#endif
    if (forwards) {
        for (; x < w; ++x)
            t[x] = std::min(t[x], t[x - 1] + hv);
    } else {
        for (x = w - 1; x >= 0; --x)
            t[x] = std::min(t[x], t[x + 1] + hv);
    }
}

// cv::distanceTransform's distance (DIST_L2 on a 5 × 5 mask) of each pixel of `mask` to the nearest
// zero one, compared with `radius`: `dst` is 255 where it lies beyond the radius (`beyond`) or
// within it (not `beyond`). The same two raster passes in the same fixed point, so the same
// values; but each pass takes the rows already done a whole row at a time, in vectors, and the
// steps along the row four pixels at a time.
// `temp` holds the distances, two pixels of border all round.
void chamferCompare(const cv::Mat& mask, float radius, cv::Mat& dst, bool beyond, std::vector<uint32_t>& temp,
                    bool avx2 = true) {
    constexpr int shift = 16;
    const uint32_t hv = uint32_t(cvRound(1.f * (1 << shift)));
    const uint32_t diag = uint32_t(cvRound(1.4f * (1 << shift)));
    const uint32_t knight = uint32_t(cvRound(2.1969f * (1 << shift)));
    constexpr uint32_t far = INT_MAX;  // outside the picture: no zero there
    const float scale = 1.f / (1 << shift);
    const int w = mask.cols, h = mask.rows;
    const size_t stride = size_t(w) + 4;
    // Only the border needs its value first: every pixel inside is written before it is read.
    if (temp.size() < stride * (size_t(h) + 4))
        temp.resize(stride * (size_t(h) + 4));
    const auto row = [&](int y) { return temp.data() + size_t(y + 2) * stride + 2; };
    for (const int y : {-2, -1, h, h + 1})
        std::fill(row(y) - 2, row(y) + w + 2, far);
    for (int y = 0; y < h; ++y) {
        uint32_t* t = row(y);
        t[-2] = t[-1] = t[w] = t[w + 1] = far;
    }
    // The least distance beyond the radius: the comparison is monotonic in the distance.
    uint64_t lo = 0, hi = uint64_t(UINT32_MAX) + 1;
    while (lo < hi) {
        const uint64_t mid = (lo + hi) / 2;
        if (float(uint32_t(mid)) * scale > radius)
            hi = mid;
        else
            lo = mid + 1;
    }
    const uint64_t threshold = lo;
#ifdef TARMELO_CHAMFER_AVX2
    const bool fastest = avx2 && hasAvx2();
#else
    constexpr bool fastest = false;
    (void)avx2;
#endif
    for (int y = 0; y < h; ++y) {
        const uchar* m = mask.ptr<uchar>(y);
        uint32_t* t = row(y);
        const uint32_t* up = row(y - 1);
        const uint32_t* up2 = row(y - 2);
        const int done =
            fastest ? fromRowsAvx2(up2, up, t, w, knight, diag, hv, false) : fromRows(up2, up, t, w, knight, diag, hv);
        int x = 0;
#if CV_SIMD128
        const cv::v_uint32x4 zero = cv::v_setzero_u32();
        for (; x + 4 <= done; x += 4) {
            // The mask's rows have no alignment: its four bytes go through a word of our own.
            uint32_t bytes = 0;
            std::memcpy(&bytes, m + x, sizeof bytes);
            const cv::v_uint32x4 set = cv::v_load_expand_q(reinterpret_cast<const uchar*>(&bytes)) != zero;
            cv::v_store(t + x, cv::v_select(set, cv::v_load(t + x), zero));
        }
#endif
        for (; x < done; ++x)
            t[x] = m[x] ? t[x] : 0;
        for (x = done; x < w; ++x) {
            const uint32_t a = std::min(std::min(up2[x - 1], up2[x + 1]), std::min(up[x - 2], up[x + 2])) + knight;
            const uint32_t b = std::min(up[x - 1], up[x + 1]) + diag;
            const uint32_t c = up[x] + hv;
            t[x] = m[x] ? std::min(std::min(a, b), c) : 0;
        }
        if (fastest)
            alongRowAvx2(t, w, hv, far, true);
        else
            alongRow(t, w, hv, far, true);
    }
    const uchar inside = beyond ? 0 : 255;
    for (int y = h - 1; y >= 0; --y) {
        uint32_t* t = row(y);
        const uint32_t* down = row(y + 1);
        const uint32_t* down2 = row(y + 2);
        const int done = fastest ? fromRowsAvx2(down2, down, t, w, knight, diag, hv, true)
                                 : fromRows(down2, down, t, w, knight, diag, hv, true);
        for (int x = done; x < w; ++x) {
            const uint32_t a =
                std::min(std::min(down2[x - 1], down2[x + 1]), std::min(down[x - 2], down[x + 2])) + knight;
            const uint32_t b = std::min(down[x - 1], down[x + 1]) + diag;
            const uint32_t c = down[x] + hv;
            t[x] = std::min(t[x], std::min(std::min(a, b), c));
        }
        if (fastest)
            alongRowAvx2(t, w, hv, far, false);
        else
            alongRow(t, w, hv, far, false);
        uchar* out = dst.ptr<uchar>(y);
        int x = 0;
#if CV_SIMD128
        if (threshold <= UINT32_MAX) {
            const cv::v_uint32x4 edge = cv::v_setall_u32(uint32_t(threshold));
            const cv::v_uint8x16 flip = cv::v_setall_u8(inside);
            for (; x + 16 <= w; x += 16) {
                const cv::v_uint16x8 a = cv::v_pack(cv::v_load(t + x) >= edge, cv::v_load(t + x + 4) >= edge);
                const cv::v_uint16x8 b = cv::v_pack(cv::v_load(t + x + 8) >= edge, cv::v_load(t + x + 12) >= edge);
                cv::v_store(out + x, cv::v_pack(a, b) ^ flip);
            }
        }
#endif
        for (; x < w; ++x)
            out[x] = uint64_t(t[x]) >= threshold ? uchar(~inside) : inside;
    }
}

}  // namespace

void compareDistance(const uint8_t* mask, int width, int height, float radius, uint8_t* out, bool beyond, bool avx2) {
    if (width <= 0 || height <= 0)
        return;
    std::vector<uint32_t> distances;
    cv::Mat result(height, width, CV_8UC1, out);
    chamferCompare(wrap(mask, width, height, CV_8UC1), radius, result, beyond, distances, avx2);
}

std::optional<WandPicture::Fill> WandPicture::openBay(Point seed, double tolerance, const QRect& within,
                                                      qint64 fillPixels, bool quick) const {
    if (!std::isfinite(seed.x) || !std::isfinite(seed.y) || !(tolerance >= 0))
        return std::nullopt;
    const QRect area = within & QRect(0, 0, d->width, d->height);
    const QPoint at(roundHalfUp(seed.x), roundHalfUp(seed.y));
    if (!area.contains(at))
        return std::nullopt;
    const int range = tolerance >= 255 ? 255 : int(std::floor(tolerance));
    const auto colour = [this](int x, int y) {
        if (!d->tiles.empty()
            && !(d->tiles[size_t(y >> kTileShift) * size_t(d->tilesWide) + size_t(x >> kTileShift)] & Impl::kBlurred))
            d->prepare(x, y, x, y, Impl::kBlurred);
        return d->rgb.ptr<uchar>(y) + 3 * x;
    };
    const uchar* own = colour(at.x(), at.y());
    const auto matches = [&](int x, int y) {
        if (!area.contains(x, y))
            return false;
        const uchar* p = colour(x, y);
        return std::abs(p[0] - own[0]) <= range && std::abs(p[1] - own[1]) <= range && std::abs(p[2] - own[2]) <= range;
    };

    // The bay's width at the seed: the shortest chord of its colour through it.
    const int widest = std::max(d->k, roundHalfUp(kWidestBay * std::max(d->width, d->height)));
    // Steps of at most `limit` pixels from the seed that keep its colour. Each chord stops once
    // it is no shorter than the shortest so far.
    // A step out of `area` but inside the picture is out of sight: the colour is taken to run
    // on, so that the edge of what is read is never taken for a line. The picture's edge stops a
    // fill as a line does.
    const auto run = [&](double dx, double dy, int limit) {
        for (int n = 1; n <= limit; ++n) {
            const int x = roundHalfUp(at.x() + n * dx);
            const int y = roundHalfUp(at.y() + n * dy);
            if (!area.contains(x, y))
                return x >= 0 && y >= 0 && x < d->width && y < d->height ? limit : n - 1;
            if (!matches(x, y))
                return n - 1;
        }
        return limit;
    };
    int width = INT_MAX;
    double chordAngle = 0;
    for (int i = 0; i < kChordDirections; ++i) {
        const double a = i * std::numbers::pi / kChordDirections;
        const int most = width == INT_MAX ? widest : std::min(widest, width - 1);
        const int one = run(std::cos(a), std::sin(a), most);
        if (width != INT_MAX && one >= width - 1)
            continue;
        const int chord = one + run(-std::cos(a), -std::sin(a), width == INT_MAX ? widest : width - 1 - one) + 1;
        if (chord < width) {
            width = chord;
            chordAngle = a;
        }
    }
    if (width > widest || width < d->k || fillPixels <= qint64(kClosedBay * width * width))
        return std::nullopt;
    // Along the bay one way lies its back line, within a long bay's depth: a lane runs on both
    // ways, well past that. Told here, before any fill, as most probes that leak lie in lanes.
    const double depth = kMostAlong * width;
    int back = INT_MAX;
    int backWay = 1;
    for (const int way : {-1, 1}) {
        const int n = run(-way * std::sin(chordAngle), way * std::cos(chordAngle), int(depth) + 1) + 1;
        if (n < back) {
            back = n;
            backWay = way;
        }
    }
    if (back > depth)
        return std::nullopt;

    // The fill around the seed within reach of the bay and the lane before it, in a mask with a
    // clear frame of one pixel, so that the window's edge bounds it as the paint does.
    const int reach = int(std::ceil(kBayWindow * width));
    const QRect window = QRect(at - QPoint(reach, reach), at + QPoint(reach, reach)) & area;
    enum Plane : size_t { kFrame, kFlood, kDistance, kWide, kLane, kNarrow, kPart, kWork };
    cv::Mat frame = d->plane(kFrame, cv::Size(window.width() + 2, window.height() + 2), CV_8UC1);
    const cv::Point inFrame(at.x() - window.x() + 1, at.y() - window.y() + 1);
    {
        d->prepare(toCv(window), Impl::kBlurred);
        const cv::Mat rgb = d->rgb(toCv(window));
        cv::Mat flood = d->plane(kFlood, frame.size(), CV_8UC1);
        flood.setTo(0);
        const cv::Scalar r = cv::Scalar::all(tolerance);
        cv::Rect filled;
        const int reached = cv::floodFill(rgb, flood, inFrame - cv::Point(1, 1), cv::Scalar::all(255), &filled, r, r,
                                          8 | (255 << 8) | cv::FLOODFILL_MASK_ONLY | cv::FLOODFILL_FIXED_RANGE);
        const bool closed = filled.x > 0 && filled.y > 0 && filled.x + filled.width < window.width()
                            && filled.y + filled.height < window.height();
        if (closed && reached <= kClosedBay * width * width)
            return std::nullopt;
        cv::compare(flood, 255, frame, cv::CMP_EQ);  // floodFill marks the frame itself with 1
    }

    // A bay found: its hull and the rectangle around it, which must have a bay's proportions.
    struct Outline {
        Contour hull;
        cv::RotatedRect rect;
        double across = 0;
        double along = 0;
        cv::Point2d axis;  // along the bay
    };
    const auto outlineOf = [&](const cv::Mat& bay) -> std::optional<Outline> {
        std::vector<Contour> contours;
        cv::findContours(bay, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        const Largest largest = largestContour(contours);
        if (!largest.contour)
            return std::nullopt;
        Outline o;
        cv::convexHull(*largest.contour, o.hull);
        o.rect = cv::minAreaRect(o.hull);
        o.across = std::min(o.rect.size.width, o.rect.size.height);
        o.along = std::max(o.rect.size.width, o.rect.size.height);
        if (o.across < kLeastAcross * width || o.across > kMostAcross * width || o.along < kLeastAlong * width
            || o.along > kMostAlong * width)
            return std::nullopt;
        const double angle = o.rect.angle * std::numbers::pi / 180
                             + (o.rect.size.width >= o.rect.size.height ? 0 : std::numbers::pi / 2);
        o.axis = {std::cos(angle), std::sin(angle)};
        return o;
    };
    // The seed's part of `mask` (255 inside) when it stays off the window's edge.
    const auto seedsPart = [&](cv::Mat& mask) -> cv::Mat {
        if (!mask.at<uchar>(inFrame))
            return {};
        cv::Rect box;
        cv::floodFill(mask, inFrame, cv::Scalar(128), &box, cv::Scalar(), cv::Scalar(), 4);
        if (box.x <= 1 || box.y <= 1 || box.x + box.width > window.width() || box.y + box.height > window.height())
            return {};  // runs out of the window: a lane or open ground, no bay
        cv::Mat part = d->plane(kPart, mask.size(), CV_8UC1);
        cv::compare(mask, 128, part, cv::CMP_EQ);
        return part;
    };

    // The lane: every disc of the fill a little wider than the bay, and the whole of each; the
    // bay is the seed's part of what is left, and meets the lane at one end only.
    const auto besideLane = [&]() -> std::optional<Outline> {
        const float radius = float(kLaneDisc * width / 2);
        // Most probes that get this far lie in open ground, inside the lane itself, and then
        // there is no bay. Whether the seed is in the lane depends only on the fill within two
        // disc radii of it: a chamfer distance is never shorter than the steps it takes, so the
        // discs that could reach the seed, and the gaps that decide them, all lie in that square.
        // Told there first, on a small part of the window.
        if (quick) {
            const int half = int(std::ceil(2 * radius)) + 3;
            const cv::Rect near = cv::Rect(inFrame.x - half, inFrame.y - half, 2 * half + 1, 2 * half + 1)
                                  & cv::Rect(0, 0, frame.cols, frame.rows);
            cv::Mat nearWide = d->plane(kWide, near.size(), CV_8UC1);
            cv::Mat nearLane = d->plane(kLane, near.size(), CV_8UC1);
            chamferCompare(frame(near), radius, nearWide, false, d->distances);  // not wide
            chamferCompare(nearWide, radius, nearLane, false, d->distances);
            if (nearLane.at<uchar>(inFrame - near.tl()))
                return std::nullopt;  // the seed lies in the lane
        }
        // The pixels that are no disc's centre (`notWide`), and the discs around the others.
        cv::Mat notWide = d->plane(kWide, frame.size(), CV_8UC1);
        cv::Mat lane = d->plane(kLane, frame.size(), CV_8UC1);
        if (quick) {
            chamferCompare(frame, radius, notWide, false, d->distances);
        } else {
            cv::Mat distance = d->plane(kDistance, frame.size(), CV_32FC1);
            cv::distanceTransform(frame, distance, cv::DIST_L2, cv::DIST_MASK_5);
            cv::compare(distance, radius, notWide, cv::CMP_LE);
        }
        if (cv::countNonZero(notWide) == notWide.rows * notWide.cols)
            return std::nullopt;  // no part of the fill is wider than the bay: no lane
        if (quick) {
            chamferCompare(notWide, radius, lane, false, d->distances);
        } else {
            cv::Mat distance = d->plane(kDistance, frame.size(), CV_32FC1);
            cv::distanceTransform(notWide, distance, cv::DIST_L2, cv::DIST_MASK_5);
            cv::compare(distance, radius, lane, cv::CMP_LE);
        }
        cv::Mat narrow = d->plane(kNarrow, frame.size(), CV_8UC1);
        cv::bitwise_not(lane, narrow);
        cv::bitwise_and(frame, narrow, narrow);
        const cv::Mat bay = seedsPart(narrow);
        if (bay.empty())
            return std::nullopt;
        std::optional<Outline> o = outlineOf(bay);
        if (!o)
            return std::nullopt;
        // Isolated: the plane beyond the window holds another probe's pixels.
        cv::Mat touching = d->plane(kWork, frame.size(), CV_8UC1);
        cv::dilate(bay, touching, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED);
        cv::bitwise_and(touching, lane, touching);
        std::vector<cv::Point> mouth;
        cv::findNonZero(touching, mouth);
        if (double(mouth.size()) < kLeastMouth * width)
            return std::nullopt;
        int ends[2] = {0, 0};
        for (const cv::Point& p : mouth) {
            const double t = (p.x - o->rect.center.x) * o->axis.x + (p.y - o->rect.center.y) * o->axis.y;
            if (std::abs(t) < kMouthEnd * o->along)
                return std::nullopt;
            ++ends[t > 0];
        }
        if (ends[0] > 0 && ends[1] > 0)
            return std::nullopt;  // open at both ends: a piece of lane between two others
        return o;
    };
    // Walking from `from` along `out` in `fill`, the first step where the fill runs on across it
    // (along `side`) well past the bay's width, a few steps running: where the side lines end.
    // None when the walk leaves the fill first (a line or a truck that way) or goes on past a
    // bay's depth.
    const auto mouthAlong = [&](const cv::Mat& fill, cv::Point2d from, cv::Point2d out,
                                cv::Point2d side) -> std::optional<int> {
        const auto inFill = [&](cv::Point2d p) {
            const int x = roundHalfUp(p.x);
            const int y = roundHalfUp(p.y);
            return x >= 0 && y >= 0 && x < fill.cols && y < fill.rows && fill.at<uchar>(y, x);
        };
        const int wideAt = int(std::ceil(kMouthChord * width));
        const auto chord = [&](cv::Point2d p) {
            int n = 1;
            for (const int way : {-1, 1}) {
                for (int k = 1; n <= wideAt && inFill(p + way * k * side); ++k)
                    ++n;
            }
            return n;
        };
        for (int t = 0, running = 0; t <= depth; ++t) {
            const cv::Point2d p = from + t * out;
            if (!inFill(p))
                return std::nullopt;
            running = chord(p) > wideAt ? running + 1 : 0;
            if (running == kMouthSteps)
                return t - kMouthSteps + 1;
        }
        return std::nullopt;
    };
    // Clears `mask` beyond the line across `out` half a step before the mouth at `mouth` steps
    // from `from`.
    const auto cutAt = [&](cv::Mat& mask, cv::Point2d from, cv::Point2d out, cv::Point2d side, int mouth) {
        const double far = 2.0 * (frame.cols + frame.rows);
        const cv::Point2d m = from + (mouth - 0.5) * out;
        const std::vector<cv::Point> beyond{cv::Point(m + far * side), cv::Point(m - far * side),
                                            cv::Point(m - far * side + far * out),
                                            cv::Point(m + far * side + far * out)};
        cv::fillConvexPoly(mask, beyond, cv::Scalar(0));
    };
    // Where the lane is narrower than the bay (another row's back line close before the mouth),
    // the mouth is where the side lines end, walking from the seed away from the back line. The
    // bay is cut there, across its axis.
    const auto byItsSides = [&]() -> std::optional<Outline> {
        const cv::Point2d out(backWay * std::sin(chordAngle), -backWay * std::cos(chordAngle));
        const cv::Point2d side(std::cos(chordAngle), std::sin(chordAngle));
        const cv::Point2d seedAt(inFrame.x, inFrame.y);
        const std::optional<int> mouth = mouthAlong(frame, seedAt, out, side);
        if (!mouth)
            return std::nullopt;
        cv::Mat cut = d->plane(kWork, frame.size(), CV_8UC1);
        frame.copyTo(cut);
        cutAt(cut, seedAt, out, side, *mouth);
        const cv::Mat bay = seedsPart(cut);
        return bay.empty() ? std::nullopt : outlineOf(bay);
    };
    std::optional<Outline> found = besideLane();
    const bool fromSides = !found;
    if (fromSides)
        found = byItsSides();
    if (!found)
        return std::nullopt;
    const Contour& hull = found->hull;
    const cv::RotatedRect& rect = found->rect;
    const double across = found->across;
    const double along = found->along;
    const cv::Point2d axis = found->axis;

    // Painted sides: beyond a side line the ground comes back (the next bay, or the ground beside
    // the row) on most of the bay's length, on one side at least (a truck may stand close to the
    // other). A gap between two wide things of another colour is no bay.
    const cv::Point2d normal(-axis.y, axis.x);
    const int farthest = std::min(int(std::ceil(kLineSearch * across)), 2 * d->k - 2);
    const auto groundBeyond = [&](double t, int side) {
        const double x = rect.center.x + t * axis.x + side * across / 2 * normal.x + window.x() - 1;
        const double y = rect.center.y + t * axis.y + side * across / 2 * normal.y + window.y() - 1;
        for (int n = 1; n <= farthest; ++n) {
            if (matches(roundHalfUp(x + side * n * normal.x), roundHalfUp(y + side * n * normal.y)))
                return true;
        }
        return false;
    };
    // A bay cut where its sides end has no lane to show for it: both of its sides must be lines.
    int paintedSides = 0;
    for (const int side : {-1, 1}) {
        int ground = 0;
        for (int i = 0; i < kLineSamples; ++i)
            ground += groundBeyond((double(i) / (kLineSamples - 1) - 0.5) * kSampledLength * along, side);
        paintedSides += 2 * ground > kLineSamples;
    }
    if (paintedSides < (fromSides ? 2 : 1))
        return std::nullopt;

    // Closed straight across the mouth: the hull adds the bit of the bay the lane's discs took,
    // and is cut where the side lines end. A few pixels of lane the discs miss beside a line's
    // end would otherwise draw the hull's edge out into the lane, a point below the mouth.
    cv::Mat closedBay = d->plane(kWork, frame.size(), CV_8UC1);
    closedBay.setTo(0);
    cv::fillConvexPoly(closedBay, hull, cv::Scalar(255));
    cv::bitwise_and(closedBay, frame, closedBay);
    {
        // The walk reads the fill without the specks of grain it left out, which would stop it;
        // a cut that would take more than a sliver of the bay found a nick, not the mouth.
        cv::Mat solid = d->plane(kNarrow, frame.size(), CV_8UC1);
        cv::morphologyEx(frame, solid, cv::MORPH_CLOSE, cv::Mat());
        const cv::Point2d seedAt(inFrame.x, inFrame.y);
        const int before = cv::countNonZero(closedBay);
        cv::Mat cut = d->plane(kLane, frame.size(), CV_8UC1);
        for (const int way : {-1, 1}) {
            // Towards the back line the walk meets the line and finds no mouth. A walk from the
            // seed may meet another row's paint inside the bay: then one from beside it, at the
            // same point along the bay, goes past it.
            std::optional<int> mouth;
            for (const double offset : {0.0, -0.2, 0.2, -0.4, 0.4}) {
                if (!mouth)
                    mouth = mouthAlong(solid, seedAt + offset * across * normal, way * axis, normal);
            }
            if (!mouth || *mouth <= 0)
                continue;
            closedBay.copyTo(cut);
            cutAt(cut, seedAt, way * axis, normal, *mouth);
            if (cv::countNonZero(cut) >= (1 - kMostCut) * before)
                cut.copyTo(closedBay);
        }
    }
    // The hull of a bay that is not convex (a corner of another row's paint cuts into it) also
    // covers part of the next bay, which the fill reaches only round through the lane: only what
    // meets the seed's bay inside the hull is kept.
    if (const cv::Mat own = seedsPart(closedBay); !own.empty())
        closedBay = own;
    else
        cv::compare(closedBay, 0, closedBay, cv::CMP_GT);  // as it was: 255 where the seed's part was marked
    const cv::Rect taken = cv::boundingRect(closedBay);

    Fill out;
    out.filled = QRect(taken.x - 1 + window.x(), taken.y - 1 + window.y(), taken.width, taken.height);
    out.reached = cv::countNonZero(closedBay);
    const int m = 2 * (d->k / 2);
    out.window = out.filled.adjusted(-m, -m, m, m) & area;
    out.mask.assign(size_t(out.window.width()) * size_t(out.window.height()), 0);
    for (int y = 0; y < out.window.height(); ++y) {
        const int fy = out.window.y() + y - window.y() + 1;
        if (fy < 1 || fy > window.height())
            continue;
        const uchar* src = closedBay.ptr<uchar>(fy);
        uint8_t* line = out.mask.data() + size_t(y) * size_t(out.window.width());
        for (int x = 0; x < out.window.width(); ++x) {
            const int fx = out.window.x() + x - window.x() + 1;
            if (fx >= 1 && fx <= window.width())
                line[x] = src[fx];
        }
    }
    smoothMask(out.mask.data(), out.window.width(), out.window.height(), d->k);
    out.smoothed = true;
    return out;
}

int WandPicture::spread(Point seed, int radius) const {
    const int x0 = roundHalfUp(seed.x);
    const int y0 = roundHalfUp(seed.y);
    const QRect whole(0, 0, d->width, d->height);
    if (!whole.contains(x0, y0))
        return 0;
    const int top = std::max(0, y0 - radius), bottom = std::min(d->height - 1, y0 + radius);
    const int left = std::max(0, x0 - radius), right = std::min(d->width - 1, x0 + radius);
    d->prepare(left, top, right, bottom, Impl::kBlurred);
    const cv::Vec3b centre = d->rgb.at<cv::Vec3b>(y0, x0);
    int most = 0;
    for (int y = top; y <= bottom; ++y) {
        const auto* row = d->rgb.ptr<cv::Vec3b>(y);
        for (int x = left; x <= right; ++x)
            for (int c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int(row[x][c]) - int(centre[c])));
    }
    return most;
}

std::optional<Polygon> wandRegion(const uchar* rgba, int width, int height, Point seed, double tolerance) {
    const QRect whole(0, 0, width, height);
    // The picture is blurred only where the steps read it: around the fill and the bay's tests,
    // a fraction of a large screenshot. The fill is one that may stop, to read tile by tile, but
    // never does. A seed off the picture fails as a fill of the whole picture does.
    const WandPicture picture(rgba, width, height, WandPicture::Blur::OnDemand);
    WandPicture::Fill fill = picture.fill(seed, tolerance, whole, std::numeric_limits<qint64>::max(), whole);
    // A click in a bay painted on three sides fills the lane before it too: the bay alone is what
    // was meant.
    if (std::optional<WandPicture::Fill> bay = picture.openBay(seed, tolerance, whole, fill.reached))
        fill = std::move(*bay);
    cv::Mat region(fill.window.height(), fill.window.width(), CV_8UC1, fill.mask.data());
    std::vector<Contour> contours;
    cv::findContours(region, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE,
                     cv::Point(fill.window.x(), fill.window.y()));
    const Largest largest = largestContour(contours);
    const double n = double(width) * height;
    if (!largest.contour || largest.area < 0.002 * n || largest.area > 0.8 * n)
        return std::nullopt;
    return simplified(*largest.contour, 0.01);
}

std::optional<Polygon> maskOutline(const uchar* mask, int width, int height) {
    cv::Mat binary;
    cv::compare(wrap(mask, width, height, CV_8UC1), 0, binary, cv::CMP_NE);
    smooth(binary, contourKernelSize(width, height));

    std::vector<Contour> contours;
    cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const Largest largest = largestContour(contours);
    if (!largest.contour || largest.area < 0.0008 * double(width) * height)
        return std::nullopt;
    return simplified(*largest.contour, 0.008);
}

}  // namespace tarmelo::vision
