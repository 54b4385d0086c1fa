#pragma once

// The pieces every way of drawing a map item shares: the plain drawing operations and the
// repaint cache draw each item through these, so both put the same pixels down.

#include "render/device_view.h"
#include "render/glyph_sprite_cache.h"
#include "render/map_renderer.h"

#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <deque>
#include <optional>
#include <vector>

namespace tarmelo {

// Restores the painter however the draw function leaves.
class SavedState {
public:
    explicit SavedState(QPainter& p) : m_p(p) { m_p.save(); }
    ~SavedState() { m_p.restore(); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    QPainter& m_p;
};

inline const QColor kWhite95 = QColor::fromRgbF(1, 1, 1, 0.95f);

inline QString orDefault(const QString& value, const QString& fallback) { return value.isEmpty() ? fallback : value; }

inline bool drawableSize(double size) { return std::isfinite(size) && size > 0; }
inline bool finitePoint(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
inline bool finiteBox(double x, double y, double w, double h) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
}

// Qt's raster engine hands each batch of more than about a hundred spans to the global thread pool
// and waits for it, unless it already runs on that pool. Every slot's fill and outline is such a
// batch, and for hundreds of small fills the hand-offs cost several times the filling itself. So
// many small fills on an image are drawn from one pool thread, where the engine fills inline: the
// same spans, the same pixels. Widgets are only painted from their own thread; a busy pool means
// drawing here.
template <typename Paint>
void paintSerially(QPainter& p, Paint&& paint) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (p.device() && p.device()->devType() == QInternal::Image && !pool->contains(QThread::currentThread())) {
        QSemaphore done;
        if (pool->tryStart([&] {
                paint();
                done.release();
            })) {
            done.acquire();
            return;
        }
    }
    paint();
}

// Text is drawn as outlines cut from a font of this pixel size and scaled, which keeps the
// fractional sizes of the scale unit exact; unhinted outlines scale without distortion.
inline constexpr double kOutlineFontSize = 128;

class TextFace {
public:
    TextFace(const QString& families, int weight);

    const QFont& font() const { return m_font; }
    double advance(const QString& text, double size) const;
    // The outline of `text` at `size` pixels; `anchor` is its vertical middle and, by `align`,
    // its horizontal centre or right end.
    QPainterPath outline(const QString& text, double size, QPointF anchor, Qt::AlignmentFlag align) const;

private:
    QFont m_font;
    std::optional<QFontMetricsF> m_metrics;
};

// Labels as copied glyph images (see GlyphSpriteCache), where the painter only translates
// (export, the editor's pan), at any device pixel ratio; other transforms draw the outlines.
class SpriteLabels {
public:
    SpriteLabels(const DeviceView& device, const QFont& outlineFont, double size, const QPen& stroke,
                 const QColor& fill);

    // The glyphs of `text` centred on `anchor` (painter units) in both directions, those
    // reaching `visible` (device pixels); none when they are too large for glyph images.
    std::optional<std::vector<PlacedGlyph>> place(const QString& text, QPointF anchor, const QRectF& visible) const;
    // Copies placed glyphs, outlines first, then fills, each at its device pixel.
    void copy(QPainter& p, const std::vector<PlacedGlyph>& glyphs) const;
    // `text` centred on `anchor`, where it can be seen. False, with nothing drawn, when its glyphs
    // are too large for images.
    bool draw(QPainter& p, const QString& text, QPointF anchor) const;

private:
    DeviceView m_device;
    QFont m_font;
    QString m_fontKey;
    GlyphPaint m_paint;
};

// What every slot of one drawing shares.
struct SlotLook {
    SlotLook(const MapSettings& settings, double docWidth, double scale);

    const TextFace& face();
    // The label's outline for labels of `size` output pixels; none without one.
    QPen labelStroke(double size) const;
    // The size `slot`'s label is drawn at, in output pixels (see fitLabel).
    double labelSizeOf(const Slot& slot) const;

    double u;
    QPen outline;
    QBrush fill;
    double labelSize;     // the full size; a fitted label may be smaller
    double labelOutline;  // the outline at the full size
    QColor labelColor;
    QPen labelPen;
    QString families;

private:
    const MapSettings& m_settings;
    double m_docWidth;
    double m_scale;
    std::optional<TextFace> m_face;
};

// Glyph images for the label sizes of one drawing, made as sizes turn up.
class SpriteLabelSizes {
public:
    SpriteLabelSizes(const DeviceView& device, SlotLook& look) : m_device(device), m_look(look) {}
    const SpriteLabels& at(double size);

private:
    DeviceView m_device;
    SlotLook& m_look;
    std::deque<std::pair<double, SpriteLabels>> m_sizes;  // references stay valid as it grows
};

// The closed outline of a slot at `scale`; empty when fewer than two vertices are numbers
// (the others are left out, as a canvas ignores them).
QPainterPath slotPath(const Slot& slot, double scale);
// Where the slot's label is centred, in output pixels; none when it draws no label.
std::optional<QPointF> labelAnchor(const Slot& slot, const SlotLook& look, double scale);
// Whether a slot's outline and its label can put ink into `area` (output pixels). Generous: the
// polygon's box, and a label box of a full em per character, each grown by the outline and the
// label's outline.
struct SlotReach {
    bool outline = false;
    bool label = false;
    bool any() const { return outline || label; }
};
SlotReach slotReaches(const Slot& slot, const SlotLook& look, double scale, const QRectF& area);
// Whether the label, drawn at `size` output pixels (see SlotLook::labelSizeOf), can reach `area`;
// by the same measure.
bool labelReaches(const Slot& slot, const SlotLook& look, double size, double scale, const QRectF& area);

// One shape; the painter antialiases.
double shapeOutline(const Shape& shape, double u);
void drawShape(QPainter& p, const Shape& shape, double u, double scale);

// The picture a layer shows; null when it draws nothing.
QImage layerPicture(const Layer& layer, const PictureLookup& pictures);
double layerOpacity(const Layer& layer);
QRectF layerBox(const Layer& layer, double scale);
// The rim's width in output pixels; 0 without a rim.
double layerOutline(const Layer& layer, double scale);
// One layer with its rim; the painter smooths pictures.
void drawLayer(QPainter& p, const Layer& layer, const QImage& picture, double scale);

}  // namespace tarmelo
