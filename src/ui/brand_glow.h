#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

namespace tarmelo {

// The theme's soft red glow under a rounded shape (primary buttons, the active tool, the program
// icon): a shadow of the shape 10 px lower, 10 px smaller on every side, blurred by 40 px, in the
// brand red at 45 %. Keeps the blurred picture for the last size it drew.
class BrandGlow {
public:
    // The area the glow of a shape covering `box` reaches.
    static QRectF reach(const QRectF& box);

    // Paints the glow of the rounded rectangle `box` (corner radius `radius`).
    void paint(QPainter* painter, const QRectF& box, qreal radius);

private:
    QImage m_image;
    QSize m_size;
    qreal m_radius = -1;
};

}  // namespace tarmelo
