#pragma once

#include "ui/brand_glow.h"

#include <QColor>
#include <QGraphicsEffect>
#include <QVariantAnimation>

class QAbstractButton;

namespace tarmelo {

// Draws one of the theme's buttons around what the button paints itself (its text and icon): the
// rounded fill, whose colour follows the pointer, the press and the checked state over 150 ms; the
// soft red glow of primary buttons and the active tool; the shrink to 98 % while pressed; and the
// fade to 40 % of a disabled button, text, icon and fill alike. Style sheets can do none of these.
class ButtonEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    enum class Kind {
        Primary,  // brand fill with the glow
        Ghost,    // white 5 %
        Tool,     // white 5 %, brand with the glow while checked
        Window,   // clear until the pointer comes, then white 10 %
        Close,    // clear until the pointer comes, then brand
    };

    ButtonEffect(QAbstractButton* button, Kind kind);

    Kind kind() const { return m_kind; }
    // The fill for the button's present state, where the animation heads.
    QColor targetFill() const;
    // Starts the move to the present state's fill, if it changed.
    void follow();

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    bool glows() const;
    qreal radius() const;

    QAbstractButton* m_button;
    Kind m_kind;
    QVariantAnimation m_fill;
    BrandGlow m_glow;
};

}  // namespace tarmelo
