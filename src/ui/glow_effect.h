#pragma once

#include "ui/brand_glow.h"

#include <QGraphicsEffect>

namespace tarmelo {

// The theme's red glow under a widget with rounded corners, such as the program icon in the
// header and in the about dialog. The glow reaches past the widget, which a widget cannot paint.
class GlowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit GlowEffect(qreal radius, QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_radius;
    BrandGlow m_glow;
};

}  // namespace tarmelo
