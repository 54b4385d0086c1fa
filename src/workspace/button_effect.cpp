/*
 * A graphics effect that paints a rounded background beneath a button's own content. Its fill
 * colour follows the button's kind and its hover, press and checked state, fading over 150 ms.
 * Primary buttons and checked tool buttons also get a blurred red glow, rendered at quarter size
 * and cached per button size. Disabled buttons draw at 40 % opacity and pressed ones shrink to 98
 * % about their centre.
 */
#include "workspace/button_effect.h"

#include "workspace/palette.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarmelo {

namespace {

constexpr int kFadeMs = 150;
constexpr qreal kDisabledOpacity = 0.4;
constexpr qreal kPressedScale = 0.98;

// The glow is a shadow of the button's shape, 10 px lower, 10 px smaller on every side and blurred
// by 40 px, in the brand red at 45 %.
constexpr qreal kGlowDrop = 10;
constexpr qreal kGlowSpread = -10;
constexpr qreal kGlowBlur = 40;
constexpr qreal kGlowAlpha = 0.45;
// How far the blurred shadow reaches beyond the button.
constexpr qreal kGlowReach = kGlowBlur + kGlowSpread;
// The blur is smooth, so it is worked out at a quarter of the size and drawn scaled up.
constexpr int kGlowScale = 4;

// Three passes of a box blur, close to a Gaussian of the given standard deviation, over every
// channel of a premultiplied image.
void blur(QImage& image, qreal sigma) {
    // Sigma at least rounds to a radius of 1. The glow's sigma of 2.5 rounds to 3, a window of 7
    // pixels.
    const int radius = std::max(1, int(std::lround(sigma)));
    const int w = image.width(), h = image.height();
    // One buffer, four ints per pixel, long enough for the longer side and reused for every line.
    std::vector<int> line(size_t(std::max(w, h)) * 4);
    const auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            const auto at = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                                  : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
            };
            // The line is copied out first because the sliding sum writes back into pixels it
            // still has to read.
            for (int i = 0; i < length; ++i) {
                const QRgb c = at(i);
                line[size_t(i) * 4] = qRed(c), line[size_t(i) * 4 + 1] = qGreen(c);
                line[size_t(i) * 4 + 2] = qBlue(c), line[size_t(i) * 4 + 3] = qAlpha(c);
            }
            int sum[4] = {0, 0, 0, 0};
            // Pixels beyond the ends count as 0, transparent, so edges fade out.
            const auto value = [&](int i, int ch) { return (i < 0 || i >= length) ? 0 : line[size_t(i) * 4 + ch]; };
            // Primes the window centred on pixel 0, taking radius pixels on each side.
            for (int i = -radius; i <= radius; ++i)
                for (int ch = 0; ch < 4; ++ch)
                    sum[ch] += value(i, ch);
            const int span = 2 * radius + 1;
            for (int i = 0; i < length; ++i) {
                at(i) = qRgba(sum[0] / span, sum[1] / span, sum[2] / span, sum[3] / span);
                for (int ch = 0; ch < 4; ++ch)
                    sum[ch] += value(i + radius + 1, ch) - value(i - radius, ch);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

}  // namespace

// Start and end both hold the present target, so the first paint has a colour without a fade.
ButtonEffect::ButtonEffect(QAbstractButton* button, Kind kind) : m_button(button), m_kind(kind) {
    m_fill.setDuration(kFadeMs);
    m_fill.setStartValue(targetFill());
    m_fill.setEndValue(targetFill());
    connect(&m_fill, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QColor ButtonEffect::targetFill() const {
    // A held-down button counts as hovered. A disabled one never does.
    const bool hover = m_button->isEnabled() && (m_button->underMouse() || m_button->isDown());
    switch (m_kind) {
    case Kind::Primary:
        return hover ? palette::brandLight : palette::brand;
    case Kind::Ghost:
        return palette::withAlpha(Qt::white, hover ? 0.10 : 0.05);
    case Kind::Tool:
        // A checked tool shows the brand colour whether or not it is hovered.
        if (m_button->isChecked())
            return palette::brand;
        return palette::withAlpha(Qt::white, hover ? 0.10 : 0.05);
    case Kind::Window:
        return palette::withAlpha(Qt::white, hover ? 0.10 : 0.0);
    case Kind::Close:
        return palette::withAlpha(palette::brand, hover ? 1.0 : 0.0);
    }
    return Qt::transparent;
}

void ButtonEffect::follow() {
    const QColor target = targetFill();
    // A fade already heading to this colour is left running instead of restarting.
    if (m_fill.endValue().value<QColor>() == target)
        return;
    // Starting from the colour now shown lets an interrupted fade turn smoothly.
    const QVariant from = m_fill.currentValue().isValid() ? m_fill.currentValue() : m_fill.startValue();
    m_fill.stop();
    m_fill.setStartValue(from);
    m_fill.setEndValue(target);
    // A button nobody sees takes its state at once.
    if (m_button->isVisible())
        m_fill.start();
    else
        m_fill.setCurrentTime(kFadeMs);
    update();
}

bool ButtonEffect::glows() const {
    return m_kind == Kind::Primary || (m_kind == Kind::Tool && m_button->isChecked());
}

qreal ButtonEffect::radius() const {
    if (m_kind == Kind::Window || m_kind == Kind::Close)
        return 8;
    // Half the height, capped at 12: 20 px high gives 10, 32 px gives 12.
    return std::min<qreal>(12, m_button->height() / 2.0);
}

QRectF ButtonEffect::boundingRectFor(const QRectF& rect) const {
    // Primary and Tool kinds always get the larger area, even an unchecked tool, so the glow fits
    // whenever it appears. Sides grow by 30, the top by 20 and the bottom by 40.
    if (m_kind != Kind::Primary && m_kind != Kind::Tool)
        return rect;
    return rect.adjusted(-kGlowReach, -kGlowReach + kGlowDrop, kGlowReach, kGlowReach + kGlowDrop);
}

const QImage& ButtonEffect::glowImage(QSize size) {
    // Rebuilt only when the button size changes.
    if (m_glowFor == size && !m_glow.isNull())
        return m_glow;
    m_glowFor = size;
    const QSizeF outer = QSizeF(size) + QSizeF(2 * kGlowReach, 2 * kGlowReach);
    // For a 100×32 button, the outer size is 160×92, a quarter of that is 40×23, and one extra
    // pixel each way gives 41×24 to cover rounding.
    m_glow = QImage((outer / kGlowScale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    m_glow.fill(Qt::transparent);
    {
        QPainter p(&m_glow);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(1.0 / kGlowScale, 1.0 / kGlowScale);
        // Placed at the reach offset, then shrunk 10 px on every side by the negative spread.
        const QRectF shape = QRectF(QPointF(kGlowReach, kGlowReach), QSizeF(size))
                                 .adjusted(-kGlowSpread, -kGlowSpread, kGlowSpread, kGlowSpread);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::withAlpha(palette::brand, kGlowAlpha));
        p.drawRoundedRect(shape, radius(), radius());
    }
    // A CSS blur length is twice the Gaussian's standard deviation.
    blur(m_glow, kGlowBlur / 2 / kGlowScale / 2);
    return m_glow;
}

void ButtonEffect::draw(QPainter* painter) {
    // State can change between paints, so each paint compares the target and starts a fade when it
    // differs.
    if (m_fill.endValue().value<QColor>() != targetFill())
        follow();
    QPoint offset;
    const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF box(QPointF(0, 0), QSizeF(m_button->size()));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_button->isEnabled())
        painter->setOpacity(painter->opacity() * kDisabledOpacity);
    // The shrink is about the centre, and the glow and fill drawn after it shrink too.
    if (m_button->isDown()) {
        painter->translate(box.center());
        painter->scale(kPressedScale, kPressedScale);
        painter->translate(-box.center());
    }
    if (glows()) {
        const QRectF where = box.adjusted(-kGlowReach, -kGlowReach + kGlowDrop, kGlowReach, kGlowReach + kGlowDrop);
        const QImage& glow = glowImage(m_button->size());
        // Drawn at four times its stored size from the corner of `where`, which already includes
        // the downward drop.
        painter->drawImage(QRectF(where.topLeft(), QSizeF(glow.size() * kGlowScale)), glow);
    }
    // Before the animation has run, currentValue may be invalid; the end value is used then.
    const QVariant fill = m_fill.currentValue().isValid() ? m_fill.currentValue() : m_fill.endValue();
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill.value<QColor>());
    painter->drawRoundedRect(box, radius(), radius());
    if (glows()) {
        // A hairline of white keeps the red edge crisp against the glow.
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(palette::withAlpha(Qt::white, 0.04), 1));
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius(), radius());
    }
    // The button's own content goes last, on top of fill, glow and edge.
    painter->drawPixmap(offset, content);
    painter->restore();
}

}  // namespace tarmelo
