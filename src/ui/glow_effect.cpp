/*
 * Draws BrandGlow behind a widget's own pixels, and widens the effect's bounding rect to
 * BrandGlow::reach so the glow outside the widget is not clipped.
 */
#include "ui/glow_effect.h"

#include <QPainter>

namespace tarmelo {

GlowEffect::GlowEffect(qreal radius, QObject* parent) : QGraphicsEffect(parent), m_radius(radius) {}

QRectF GlowEffect::boundingRectFor(const QRectF& rect) const { return BrandGlow::reach(rect); }

void GlowEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The glow is painted first, so the widget's pixels cover it.
    m_glow.paint(painter, sourceBoundingRect(Qt::LogicalCoordinates), m_radius);
    painter->drawPixmap(offset, content);
    painter->restore();
}

}  // namespace tarmelo
