/*
 * Draws the download's progress as a rounded dark track with a red fill whose width follows a per
 * cent. A new value eases the drawn fill over 200 ms from wherever it stands, unless the caller
 * asks for a jump.
 */
#include "host/update_progress_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace tarmelo {

UpdateProgressBar::UpdateProgressBar(QWidget* parent) : QWidget(parent), m_ease(new QVariantAnimation(this)) {
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ease->setDuration(200);
    connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toReal();
        update();
    });
}

void UpdateProgressBar::setPercent(quint32 percent, bool jump) {
    m_percent = percent;
    // The stored per cent may pass 100; only the drawn fill is capped there.
    const qreal target = std::min<qreal>(percent, 100);
    m_ease->stop();
    if (jump) {
        m_shown = target;
        update();
        return;
    }
    // Starting from the drawn value lets a new per cent arriving mid-ease carry on smoothly
    // instead of snapping back.
    m_ease->setStartValue(m_shown);
    m_ease->setEndValue(target);
    m_ease->start();
}

void UpdateProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const qreal radius = track.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(track, radius, radius);
    p.fillPath(shape, QColor(0, 0, 0, 102));
    // At 0 only the track is drawn.
    if (m_shown <= 0)
        return;
    // The clip keeps the fill inside the track's rounded outline, even while it is shorter than
    // the ends' radius.
    p.setClipPath(shape);
    QPainterPath fill;
    fill.addRoundedRect(QRectF(track.left(), track.top(), track.width() * m_shown / 100, track.height()), radius,
                        radius);
    p.fillPath(fill, QColor(0xef, 0x44, 0x44));
}

}  // namespace tarmelo
