#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPainterPath>
#include <QPoint>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QFont;

namespace tarmelo {

// How label glyphs look on a device. Sizes are device pixels.
struct GlyphPaint {
    double scale = 1;        // device pixels per pixel of the outline font
    double ratio = 1;        // the device's pixel ratio, given to the images
    double strokeWidth = 0;  // the outline's width; 0 draws no outline
    QRgba64 stroke{};
    QRgba64 fill{};
    friend bool operator==(const GlyphPaint&, const GlyphPaint&) = default;
};

// One glyph of a label, ready to copy: `at` is the device pixel of the images' top-left.
struct PlacedGlyph {
    QImage stroke;  // null without an outline
    QImage fill;
    QPoint at;
};

// Labels repeat a few glyphs hundreds of times, and an antialiased stroke of a text outline is the
// costliest thing a map draws. So each glyph is rasterised once per quarter-pixel position and
// look, outline and fill apart, and copied wherever it recurs. The cache outlives a repaint (the
// editor redraws every label on every frame) and is shared by the UI and the export thread, so
// every call is guarded. It holds only plain data (paths, images), never font engines, which
// belong to the thread that made them.
class GlyphSpriteCache {
public:
    // `byteBudget` bounds the sprites' pixels; shaped texts and glyph paths are bounded by count.
    explicit GlyphSpriteCache(qint64 byteBudget);

    // The one the renderer uses.
    static GlyphSpriteCache& instance();

    // Past this many device pixels on a side a glyph gets no images. Such a glyph covers much of
    // a screen, so filling its outline costs about what copying it would, and its two images
    // (up to 2 × 16 MiB) would already take a third of the instance's budget; far larger ones
    // (a label on a very wide picture) would ask for gigabytes.
    static constexpr int kMaxSpriteSide = 2048;

    // The glyphs of `text` in `font` (the outline font, any pixel size), centred on `anchor` in
    // both directions, all in device pixels. Glyphs whose images miss `visible` are left out.
    // None when a glyph would be past kMaxSpriteSide: the caller draws that label's outline.
    // `fontKey` names `font` (QFont::key()); the caller makes it once for many labels.
    std::optional<std::vector<PlacedGlyph>> place(const QFont& font, const QString& fontKey, const QString& text,
                                                  QPointF anchor, const GlyphPaint& paint, const QRectF& visible);

    void clear();
    qsizetype spriteCount() const;
    qint64 spriteBytes() const;

private:
    struct GlyphRef {
        int face;
        quint32 index;
        friend bool operator==(const GlyphRef&, const GlyphRef&) = default;
    };
    struct ShapedGlyph {
        GlyphRef ref;
        QPointF offset;  // from the left end of the baseline, in outline pixels
    };
    struct Shaped {
        double advance = 0;
        double middle = 0;  // the baseline's distance below the vertical middle
        std::vector<ShapedGlyph> glyphs;
    };
    struct Outline {
        QPainterPath path;
        QRectF bounds;
    };
    struct SpriteKey {
        GlyphRef ref;
        int bx, by;  // quarter pixels
        GlyphPaint paint;
        friend bool operator==(const SpriteKey&, const SpriteKey&) = default;
    };
    struct Sprite {
        QImage stroke;
        QImage fill;
        QPoint origin;
    };
    friend size_t qHash(const GlyphRef& r, size_t seed = 0) { return qHashMulti(seed, r.face, r.index); }
    friend size_t qHash(const SpriteKey& k, size_t seed = 0) {
        return qHashMulti(seed, k.ref.face, k.ref.index, k.bx, k.by, k.paint.scale, k.paint.ratio, k.paint.strokeWidth,
                          k.paint.stroke.toArgb32(), k.paint.fill.toArgb32());
    }

    const Shaped& shaped(const QFont& font, const QString& fontKey, const QString& text);
    const Sprite& sprite(const SpriteKey& key);

    mutable QMutex m_mutex;
    qint64 m_budget;
    qint64 m_bytes = 0;
    QHash<QString, int> m_faces;
    QHash<GlyphRef, Outline> m_outlines;
    QHash<QString, Shaped> m_shaped;  // by font key and text
    QHash<SpriteKey, Sprite> m_sprites;
};

}  // namespace tarmelo
