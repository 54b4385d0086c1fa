#pragma once

class QColor;
class QPainter;
class QPainterPath;

namespace tarmelo {

// A canvas-style shadow: `shape` filled with `color` and blurred by `blur` (a Gaussian of sigma
// blur ÷ 2), without offset, drawn where it can be seen. The blurred image of the last call is
// kept for the next one with the same shape, colour, blur and area (the editor draws the same
// banner title on every repaint); that copy is the same image, so it draws the same pixels.
void drawShadow(QPainter& p, const QPainterPath& shape, const QColor& color, double blur);

}  // namespace tarmelo
