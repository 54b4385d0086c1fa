/*
 * Turns a label string into positioned glyph images for one device. place() takes the mutex, gets
 * the text's shaped glyphs from shaped(), checks each glyph's scaled size against kMaxSpriteSide,
 * and for each glyph that reaches `visible` asks sprite() for images rasterised at that glyph's
 * quarter-pixel phase. shaped() fills three tables in turn: face names to small ids, glyph
 * outlines by face and index, and shaped texts by font key and text. sprite() rasterises one
 * outline into stroke and fill images and counts their bytes against the budget. Tables are
 * emptied whole rather than trimmed, and shaped() and sprite() run only under the lock that
 * place() holds.
 */
#include "render/glyph_sprite_cache.h"
#include "render/pixel_math.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QMutexLocker>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tarmelo {

namespace {

// Enough for every label of a few large maps; past these the table starts over.
constexpr qsizetype kMaxShaped = 8192;
constexpr qsizetype kMaxOutlines = 8192;

}  // namespace

GlyphSpriteCache::GlyphSpriteCache(qint64 byteBudget) : m_budget(byteBudget) {}

GlyphSpriteCache& GlyphSpriteCache::instance() {
    // Sprites of a busy editor view are a few megabytes; export sizes need more room.
    static GlyphSpriteCache cache(96ll << 20);
    return cache;
}

void GlyphSpriteCache::clear() {
    QMutexLocker lock(&m_mutex);
    m_faces.clear();
    m_outlines.clear();
    m_shaped.clear();
    m_sprites.clear();
    m_bytes = 0;
}

qsizetype GlyphSpriteCache::spriteCount() const {
    QMutexLocker lock(&m_mutex);
    return m_sprites.size();
}

qint64 GlyphSpriteCache::spriteBytes() const {
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

const GlyphSpriteCache::Shaped& GlyphSpriteCache::shaped(const QFont& font, const QString& fontKey,
                                                         const QString& text) {
    // The NUL character separates the font key from the text inside one string key.
    const QString key = fontKey + QChar(0) + text;
    auto it = m_shaped.constFind(key);
    if (it != m_shaped.constEnd())
        return *it;
    // At the count limit the whole table is emptied; the text being shaped then starts it again.
    if (m_shaped.size() >= kMaxShaped)
        m_shaped.clear();
    if (m_outlines.size() >= kMaxOutlines) {
        // Shaped texts refer to outlines, so they go too.
        m_outlines.clear();
        m_shaped.clear();
    }

    Shaped shaped;
    const QFontMetricsF metrics(font);
    shaped.advance = metrics.horizontalAdvance(text);
    shaped.middle = (metrics.ascent() - metrics.descent()) / 2;
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (line.isValid()) {
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QString faceName = QStringLiteral("%1|%2|%3|%4")
                                         .arg(raw.familyName(), raw.styleName())
                                         .arg(raw.weight())
                                         .arg(raw.pixelSize());
            // An unseen face name gets the table's current size as its id, so ids run 0, 1, 2 in
            // order of first use; a name already seen keeps its own id.
            const int face = m_faces.value(faceName, int(m_faces.size()));
            m_faces.insert(faceName, face);
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                const GlyphRef ref{face, glyphs[i]};
                if (!m_outlines.contains(ref)) {
                    Outline outline;
                    outline.path = raw.pathForGlyph(glyphs[i]);
                    outline.bounds = outline.path.boundingRect();
                    m_outlines.insert(ref, std::move(outline));
                }
                // Glyph positions are measured from the layout's top, so subtracting the line's
                // ascent leaves offsets from the baseline, as ShapedGlyph::offset expects.
                shaped.glyphs.push_back({ref, QPointF(positions[i].x(), positions[i].y() - line.ascent())});
            }
        }
    }
    // The returned reference points into the hash and is used by place() before shaped() is called
    // again.
    return *m_shaped.insert(key, std::move(shaped));
}

const GlyphSpriteCache::Sprite& GlyphSpriteCache::sprite(const SpriteKey& key) {
    auto it = m_sprites.constFind(key);
    if (it != m_sprites.constEnd())
        return *it;

    Sprite sprite;
    const double k = key.paint.scale;
    // The outline is scaled and shifted by the quarter-pixel phase, e.g. bx 3 moves it 0.75 device
    // pixels right, so each phase gets its own images.
    const QPainterPath path = QTransform(k, 0, 0, k, key.bx / 4.0, key.by / 4.0).map(m_outlines.value(key.ref).path);
    const bool outlined = key.paint.strokeWidth > 0;
    if (!path.isEmpty()) {
        const QRectF bounds = path.boundingRect();
        // The padding covers the half of the stroke that lies outside the outline, plus 2 pixels
        // for antialiasing; e.g. stroke 5 gives ceil(2.5) + 2 = 5 pixels on each side.
        const int pad = (outlined ? ceilToInt(key.paint.strokeWidth / 2) : 0) + 2;
        sprite.origin = QPoint(floorToInt(bounds.left()) - pad, floorToInt(bounds.top()) - pad);
        const QSize size(ceilToInt(bounds.right()) - sprite.origin.x() + pad + 1,
                         ceilToInt(bounds.bottom()) - sprite.origin.y() + pad + 1);
        // Both images share one origin and size, so the stroke and the fill line up when they are
        // copied to the same point.
        const auto render = [&](auto&& paint) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            if (image.isNull())
                return image;
            image.fill(Qt::transparent);
            QPainter sp(&image);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.translate(-sprite.origin);
            paint(sp);
            sp.end();
            // With the device pixel ratio set, the image covers its device pixels' size in logical
            // units, so copying it to a high-DPI surface does not scale it.
            image.setDevicePixelRatio(key.paint.ratio);
            return image;
        };
        if (outlined) {
            const QPen pen(QColor(key.paint.stroke), key.paint.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            sprite.stroke = render([&](QPainter& sp) { sp.strokePath(path, pen); });
        }
        sprite.fill = render([&](QPainter& sp) { sp.fillPath(path, QColor(key.paint.fill)); });
    }
    // An empty path leaves both images null, which count zero bytes; the empty sprite is still
    // stored, so that glyph is not rasterised again.
    const qint64 bytes = sprite.stroke.sizeInBytes() + sprite.fill.sizeInBytes();
    // Going over the budget empties every sprite and restarts the count; the new sprite is then
    // stored even when it alone exceeds the budget.
    if (m_bytes + bytes > m_budget) {
        m_sprites.clear();
        m_bytes = 0;
    }
    m_bytes += bytes;
    return *m_sprites.insert(key, std::move(sprite));
}

std::optional<std::vector<PlacedGlyph>> GlyphSpriteCache::place(const QFont& font, const QString& fontKey,
                                                                const QString& text, QPointF anchor,
                                                                const GlyphPaint& paint, const QRectF& visible) {
    std::vector<PlacedGlyph> placed;
    QMutexLocker lock(&m_mutex);
    const Shaped& shape = shaped(font, fontKey, text);
    const double k = paint.scale;
    // The label is centred on the anchor: its left end is half the scaled advance to the left, and
    // the baseline sits `middle`, scaled, below the anchor.
    const double left = anchor.x() - shape.advance * k / 2;
    const double baseline = anchor.y() + shape.middle * k;
    // How far a glyph's images reach past its outline: the outline's half width and the padding.
    const double reach = paint.strokeWidth / 2 + 4;
    // Decided for the whole label before any image is made, wherever it stands in the view.
    for (const ShapedGlyph& g : shape.glyphs) {
        const auto outline = m_outlines.constFind(g.ref);
        if (outline == m_outlines.constEnd())
            continue;
        const double side = std::max(outline->bounds.width(), outline->bounds.height()) * k + 2 * reach;
        // Written as a negated <= so that a NaN side also returns none.
        if (!(side <= kMaxSpriteSide))
            return std::nullopt;
    }
    placed.reserve(shape.glyphs.size());
    for (const ShapedGlyph& g : shape.glyphs) {
        const QPointF origin(left + g.offset.x() * k, baseline + g.offset.y() * k);
        const auto outline = m_outlines.constFind(g.ref);
        if (outline == m_outlines.constEnd())
            continue;
        const QRectF& b = outline->bounds;
        const QRectF extent(origin.x() + b.left() * k - reach, origin.y() + b.top() * k - reach,
                            b.width() * k + 2 * reach, b.height() * k + 2 * reach);
        // Far off the device, whole pixels would not fit an int.
        if (!extent.intersects(visible) || !(std::abs(origin.x()) < 1e8 && std::abs(origin.y()) < 1e8))
            continue;
        // The origin split into whole and quarter pixels.
        const double qx = std::round(origin.x() * 4), qy = std::round(origin.y() * 4);
        // For example, x 10.3 gives qx = round(41.2) = 41, wx = 10 and phase 1; x -0.3 gives qx =
        // -1, wx = -1 and phase 3, so the phase stays within 0 to 3.
        const double wx = std::floor(qx / 4), wy = std::floor(qy / 4);
        const Sprite& s = sprite({g.ref, int(qx - wx * 4), int(qy - wy * 4), paint});
        // A glyph with no ink, such as a space, or one whose image could not be made, has no fill
        // and is left out.
        if (s.fill.isNull())
            continue;
        // The copy point is the whole-pixel origin plus the sprite's offset, which already
        // includes the padding and the phase.
        placed.push_back({s.stroke, s.fill, QPoint(int(wx) + s.origin.x(), int(wy) + s.origin.y())});
    }
    return placed;
}

}  // namespace tarmelo
