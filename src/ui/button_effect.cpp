/*
 * A QGraphicsEffect that paints a button's background and then the button's own rendering over it.
 * targetFill maps the kind and state to a colour. follow retargets the m_fill animation from
 * wherever it currently stands. draw also calls follow when the target has moved, so a state
 * change nobody reported catches up at the next paint. The pressed scale and disabled opacity are
 * set on the painter, so glow, fill and content change together.
 */
#include "ui/button_effect.h"

#include "ui/palette.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarmelo {

namespace {

constexpr int kFadeMs = 150;
constexpr qreal kDisabledOpacity = 0.4;
constexpr qreal kPressedScale = 0.98;

}  // namespace

ButtonEffect::ButtonEffect(QAbstractButton* button, Kind kind) : m_button(button), m_kind(kind) {
    m_fill.setDuration(kFadeMs);
    // Start and end are equal, so the first paint shows the state's fill with no fade.
    m_fill.setStartValue(targetFill());
    m_fill.setEndValue(targetFill());
    // Each animation step asks for a repaint.
    connect(&m_fill, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QColor ButtonEffect::targetFill() const {
    // Pointer-over or held down counts as hover, but only while enabled, so a disabled button
    // keeps its resting fill.
    const bool hover = m_button->isEnabled() && (m_button->underMouse() || m_button->isDown());
    switch (m_kind) {
    case Kind::Primary:
        return hover ? palette::brandLight : palette::brand;
    case Kind::Ghost:
        return palette::withAlpha(Qt::white, hover ? 0.10 : 0.05);
    case Kind::Tool:
        // A checked tool stays brand red whatever the pointer does.
        if (m_button->isChecked())
            return palette::brand;
        return palette::withAlpha(Qt::white, hover ? 0.10 : 0.05);
    case Kind::Window:
        return palette::withAlpha(Qt::white, hover ? 0.10 : 0.0);
    case Kind::Close:
        return palette::withAlpha(palette::brand, hover ? 1.0 : 0.0);
    }
    // Returned only for a value outside the listed kinds.
    return Qt::transparent;
}

void ButtonEffect::follow() {
    const QColor target = targetFill();
    // An unchanged target does not restart the animation, so repeated events during a fade do not
    // reset it.
    if (m_fill.endValue().value<QColor>() == target)
        return;
    // Starting from the current value continues a fade already under way. Before the animation has
    // ever run, currentValue is invalid and startValue is used.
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

bool ButtonEffect::glows() const { return m_kind == Kind::Primary || (m_kind == Kind::Tool && m_button->isChecked()); }

qreal ButtonEffect::radius() const {
    if (m_kind == Kind::Window || m_kind == Kind::Close)
        return 8;
    // A pill shape: half the height, capped at 12. A 20 px button gets 10.
    return std::min<qreal>(12, m_button->height() / 2.0);
}

QRectF ButtonEffect::boundingRectFor(const QRectF& rect) const {
    // Tool gets the glow area even while unchecked, so checking it needs no change of bounds.
    if (m_kind != Kind::Primary && m_kind != Kind::Tool)
        return rect;
    return BrandGlow::reach(rect);
}

void ButtonEffect::draw(QPainter* painter) {
    if (m_fill.endValue().value<QColor>() != targetFill())
        follow();
    QPoint offset;
    // NoPad gives the content at the button's own size. The offset says where to draw it.
    const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF box(QPointF(0, 0), QSizeF(m_button->size()));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_button->isEnabled())
        painter->setOpacity(painter->opacity() * kDisabledOpacity);
    // Scaling about the centre shrinks the button in place.
    if (m_button->isDown()) {
        painter->translate(box.center());
        painter->scale(kPressedScale, kPressedScale);
        painter->translate(-box.center());
    }
    if (glows())
        m_glow.paint(painter, box, radius());
    // Before the first start the current value is invalid, so the end value is used.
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
    // The content is drawn last, over the fill, under the same opacity and scale.
    painter->drawPixmap(offset, content);
    painter->restore();
}

}  // namespace tarmelo
