/*
 * Holds the drawing steps every map item goes through. Label text is either drawn as outlines
 * scaled from a 128-pixel font (TextFace) or copied as glyph images from the shared
 * GlyphSpriteCache (SpriteLabels, one per label size through SpriteLabelSizes). SlotLook turns the
 * settings' sizes into output pixels once, with unitScale of the document width times the drawing
 * scale; outlines, labels and shapes then use that factor. Coordinates in document units are
 * multiplied by `scale`, and points that are not finite are skipped or left to the drawing. Shapes
 * and picture layers are drawn with their outlines, arrow heads and rims.
 */
#include "render/item_painting.h"

#include "render/colors.h"
#include "render/font_list.h"
#include "render/map_measures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarmelo {

TextFace::TextFace(const QString& families, int weight) : m_font(fontFromFamilyList(families, weight)) {
    // Every size is reached by scaling with size / kOutlineFontSize, so 24-pixel text uses k =
    // 0.1875.
    m_font.setPixelSize(static_cast<int>(kOutlineFontSize));
    // The metrics are made after the pixel size is set, so they measure the 128-pixel font.
    m_metrics.emplace(m_font);
}

double TextFace::advance(const QString& text, double size) const {
    // For example, an advance of 640 at 128 pixels becomes 120 at size 24.
    return m_metrics->horizontalAdvance(text) * size / kOutlineFontSize;
}

QPainterPath TextFace::outline(const QString& text, double size, QPointF anchor, Qt::AlignmentFlag align) const {
    const double k = size / kOutlineFontSize;
    const double width = m_metrics->horizontalAdvance(text) * k;
    const double left = align == Qt::AlignRight ? anchor.x() - width : anchor.x() - width / 2;
    // The baseline goes (ascent − descent)/2 below the anchor, which puts the middle between
    // ascent and descent on it, the same rule as the sprite cache's `middle`.
    const double baseline = anchor.y() + (m_metrics->ascent() - m_metrics->descent()) / 2 * k;
    QPainterPath path;
    // Text added at 0,0 has its baseline at y 0, so the transform's translation places it on the
    // computed left end and baseline.
    path.addText(0, 0, m_font, text);
    return QTransform(k, 0, 0, k, left, baseline).map(path);
}

SpriteLabels::SpriteLabels(const DeviceView& device, const QFont& outlineFont, double size, const QPen& stroke,
                           const QColor& fill)
    : m_device(device), m_font(outlineFont), m_fontKey(outlineFont.key()) {
    // The glyph scale is in device pixels, e.g. size 24 on a ratio-2 device gives 24 / 128 × 2 =
    // 0.375.
    m_paint.scale = size / kOutlineFontSize * device.ratio;
    m_paint.ratio = device.ratio;
    // A pen with no style or no width leaves strokeWidth at 0, so no stroke images are made or
    // copied.
    if (stroke.style() != Qt::NoPen && stroke.widthF() > 0) {
        m_paint.strokeWidth = stroke.widthF() * device.ratio;
        m_paint.stroke = stroke.color().rgba64();
    }
    m_paint.fill = fill.rgba64();
}

std::optional<std::vector<PlacedGlyph>> SpriteLabels::place(const QString& text, QPointF anchor,
                                                            const QRectF& visible) const {
    return GlyphSpriteCache::instance().place(m_font, m_fontKey, text, m_device.toDevice(anchor), m_paint, visible);
}

void SpriteLabels::copy(QPainter& p, const std::vector<PlacedGlyph>& glyphs) const {
    // All outlines are copied before any fill, so one glyph's outline never covers a neighbouring
    // glyph's fill.
    if (m_paint.strokeWidth > 0)
        for (const PlacedGlyph& g : glyphs)
            p.drawImage(m_device.toLogical(g.at), g.stroke);
    for (const PlacedGlyph& g : glyphs)
        p.drawImage(m_device.toLogical(g.at), g.fill);
}

bool SpriteLabels::draw(QPainter& p, const QString& text, QPointF anchor) const {
    // Only glyphs that reach the device's visible area are placed; when this returns false, the
    // caller must draw the label some other way.
    const auto glyphs = place(text, anchor, m_device.visible);
    if (!glyphs)
        return false;
    copy(p, *glyphs);
    return true;
}

// u turns setting sizes into output pixels, e.g. width 2048 at scale 0.5 gives 2 × 0.5 = 1. The
// label outline is a percentage of the label size, e.g. 24 pixels at 10 gives 2.4. Empty colours
// fall back to white text with a black outline. `settings` is kept by reference and must outlive
// the look.
SlotLook::SlotLook(const MapSettings& settings, double docWidth, double scale)
    : u(unitScale(docWidth) * scale),
      outline(kWhite95, std::max(1.0, settings.strokeWidth * u), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin),
      fill(rgbaColor(settings.fillColor, settings.fillOpacity)), labelSize(settings.labelSize * u),
      labelOutline(labelSize * (settings.labelStrokeWidth / 100)),
      labelColor(parseHexColor(orDefault(settings.labelColor, QStringLiteral("#ffffff")))),
      labelPen(parseHexColor(orDefault(settings.labelStrokeColor, QStringLiteral("#000000"))), labelOutline,
               Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
      families(settings.fontFamily), m_settings(settings), m_docWidth(docWidth), m_scale(scale) {}

QPen SlotLook::labelStroke(double size) const {
    QPen pen = labelPen;
    pen.setWidthF(size * (m_settings.labelStrokeWidth / 100));
    // A zero or negative width becomes NoPen, so SpriteLabels makes no outline images.
    return pen.widthF() > 0 ? pen : QPen(Qt::NoPen);
}

double SlotLook::labelSizeOf(const Slot& slot) const {
    if (!m_settings.labelFit)
        return labelSize;
    // fitLabel measures at the document's size; multiplying by m_scale gives output pixels.
    return fitLabel(slot, m_settings, m_docWidth).size * m_scale;
}

// Sizes are compared exactly, so each distinct value gets its own SpriteLabels.
const SpriteLabels& SpriteLabelSizes::at(double size) {
    // A map has few sizes (the fitted ones come from a ladder), so a plain list serves.
    for (const auto& [known, labels] : m_sizes)
        if (known == size)
            return labels;
    m_sizes.emplace_back(
        size, SpriteLabels(m_device, m_look.face().font(), size, m_look.labelStroke(size), m_look.labelColor));
    return m_sizes.back().second;
}

const TextFace& SlotLook::face() {
    // The face is built on the first call only, in weight 700.
    if (!m_face)
        m_face.emplace(families, 700);
    return *m_face;
}

QPainterPath slotPath(const Slot& slot, double scale) {
    QPainterPath path;
    for (const Point& pt : slot.points) {
        // A vertex that is not finite is dropped, so the path joins its neighbours directly.
        if (!finitePoint(pt))
            continue;
        if (path.elementCount() == 0)
            path.moveTo(pt.x * scale, pt.y * scale);
        else
            path.lineTo(pt.x * scale, pt.y * scale);
    }
    // Zero or one finite vertex would give no outline; two vertices close into a line there and
    // back.
    if (path.elementCount() < 2)
        return {};
    path.closeSubpath();
    return path;
}

std::optional<QPointF> labelAnchor(const Slot& slot, const SlotLook& look, double scale) {
    // A slot draws no label for empty text or for a size that is zero, negative or not finite.
    if (slot.label.isEmpty() || !drawableSize(look.labelSize))
        return std::nullopt;
    const Point at = labelPosition(slot);
    if (!finitePoint(at))
        return std::nullopt;
    return QPointF(at.x * scale, at.y * scale);
}

namespace {

double reachGrowth(const SlotLook& look) {
    // The growth is the wider of the slot outline and the label outline (a negative one counts as
    // 0), plus 2, e.g. 1.5 and 2.4 give 4.4.
    return std::max(look.outline.widthF(), std::max(0.0, look.labelOutline)) + 2;
}

}  // namespace

bool labelReaches(const Slot& slot, const SlotLook& look, double size, double scale, const QRectF& area) {
    const Point label = labelPosition(slot);
    if (!finitePoint(label) || !std::isfinite(size))
        return true;  // left to the drawing, which skips what it cannot place
    size = std::max(0.0, size);
    // The box allows one em of width per character, at least one, e.g. size 20 with 5 characters
    // gives a half width of 50; its height runs from one size above to one size below.
    const double halfWidth = 0.5 * size * std::max<qsizetype>(1, slot.label.size());
    const double grow = reachGrowth(look);
    return QRectF(label.x * scale - halfWidth, label.y * scale - size, 2 * halfWidth, 2 * size)
        .adjusted(-grow, -grow, grow, grow)
        .intersects(area);
}

SlotReach slotReaches(const Slot& slot, const SlotLook& look, double scale, const QRectF& area) {
    const double grow = reachGrowth(look);
    QRectF bound;
    for (const Point& pt : slot.points) {
        if (!finitePoint(pt))
            return {true, true};  // left to the drawing, which skips what it cannot place
        // Each vertex adds a tiny rectangle because uniting with a zero-sized QRectF ignores it;
        // the 1e-9 extent makes the point count.
        bound |= QRectF(pt.x * scale, pt.y * scale, 0, 0).adjusted(0, 0, 1e-9, 1e-9);
    }
    return {bound.adjusted(-grow, -grow, grow, grow).intersects(area),
            labelReaches(slot, look, look.labelSize, scale, area)};
}

// The shape outline is at least one output pixel wide, even for a zero stroke width.
double shapeOutline(const Shape& shape, double u) { return std::max(1.0, shape.strokeWidth * u); }

void drawShape(QPainter& p, const Shape& shape, double u, double scale) {
    const QRectF box = QRectF(shape.x * scale, shape.y * scale, shape.width * scale, shape.height * scale);
    const double f = shapeOutline(shape, u);
    const QPen pen(parseHexColor(shape.strokeColor), f, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const bool boxed = shape.kind == QLatin1String("rect") || shape.kind == QLatin1String("ellipse");
    if (boxed) {
        const bool filled = shape.fillOpacity > 0;
        const bool stroked = shape.strokeWidth > 0;
        p.setPen(stroked ? pen : QPen(Qt::NoPen));
        p.setBrush(filled ? QBrush(rgbaColor(shape.fillColor, shape.fillOpacity)) : QBrush(Qt::NoBrush));
        if (!filled && !stroked)
            return;
        if (shape.kind == QLatin1String("rect"))
            p.drawRect(box.normalized());
        else
            p.drawEllipse(box.center(), std::abs(box.width() / 2), std::abs(box.height() / 2));
        return;
    }
    // Anything else is a line, never filled and at least one output pixel wide.
    const auto [a, b] = shapeEndpoints(shape);
    const QPointF p1(a.x * scale, a.y * scale);
    const QPointF p2(b.x * scale, b.y * scale);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawLine(p1, p2);
    if (shape.kind == QLatin1String("arrow")) {
        const double theta = std::atan2(p2.y() - p1.y(), p2.x() - p1.x());
        // For example, f = 2 and u = 1 give a head of max(6.4, 10) = 10. Each barb points back
        // from the tip at π/7 to either side of the line.
        const double head = std::max(f * 3.2, 10 * u);
        constexpr double spread = std::numbers::pi / 7;
        p.drawLine(p2, p2 - QPointF(head * std::cos(theta - spread), head * std::sin(theta - spread)));
        p.drawLine(p2, p2 - QPointF(head * std::cos(theta + spread), head * std::sin(theta + spread)));
    }
}

QImage layerPicture(const Layer& layer, const PictureLookup& pictures) {
    if (!layer.visible || !finiteBox(layer.x, layer.y, layer.width, layer.height))
        return {};
    // The layer's own bitmap comes first; a null one is looked up by src, and only when a lookup
    // is given.
    QImage picture = layer.bitmap;
    if (picture.isNull() && pictures)
        picture = pictures(layer.src);
    return picture;
}

double layerOpacity(const Layer& layer) {
    const double opacity = layer.opacity.value_or(1);
    // A missing opacity or NaN counts as 1; any other value is clamped to 0 to 1.
    return std::isnan(opacity) ? 1 : std::clamp(opacity, 0.0, 1.0);
}

QRectF layerBox(const Layer& layer, double scale) {
    return QRectF(layer.x * scale, layer.y * scale, layer.width * scale, layer.height * scale).normalized();
}

double layerOutline(const Layer& layer, double scale) {
    const double outline = layer.strokeWidth.value_or(0) * scale;
    // A rim needs a positive width and a non-empty colour.
    return outline > 0 && layer.strokeColor && !layer.strokeColor->isEmpty() ? outline : 0;
}

void drawLayer(QPainter& p, const Layer& layer, const QImage& picture, double scale) {
    // The opacity applies to both the rim and the picture, and it is still set on the painter when
    // this function returns.
    p.setOpacity(layerOpacity(layer));
    const QRectF box = layerBox(layer, scale);
    // The rim is drawn before the picture, so the picture lies over it.
    if (const double outline = layerOutline(layer, scale); outline > 0)
        drawTintedOutline(p, picture, box.x(), box.y(), box.width(), box.height(), parseHexColor(*layer.strokeColor),
                          outline);
    p.drawImage(box, picture);
}

}  // namespace tarmelo
