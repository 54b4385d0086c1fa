#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tarmelo {

// The download's bar: a rounded dark track whose red fill is as wide as the per cent (clipped at
// the end), easing to each new value.
class UpdateProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressBar(QWidget* parent = nullptr);

    // The per cent the fill is heading for; `jump` sets it at once, without easing.
    void setPercent(quint32 percent, bool jump = false);
    quint32 percent() const { return m_percent; }
    // The fill's width in per cent of the bar as drawn now, 0 to 100.
    qreal shownPercent() const { return m_shown; }

    QSize sizeHint() const override { return {200, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint32 m_percent = 0;
    qreal m_shown = 0;
    QVariantAnimation* m_ease;
};

}  // namespace tarmelo
