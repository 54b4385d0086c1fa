/*
 * Draws a rounded, translucent black pill with a spinning red arc at its left and a word-wrapping
 * label, optionally followed by a cancel button. Every change of text, width limit or cancel state
 * goes through fitText, which resizes the pill to its one-line text width plus margins, capped at
 * the allowed width; the label then wraps and heightForWidth supplies the taller height. A 33 ms
 * timer runs only while the pill is shown, turning the arc and repainting. Mouse input passes
 * through the pill exactly while the cancel button is hidden.
 */
#include "ui/status_pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimerEvent>

#include <algorithm>

namespace tarmelo {

namespace {
constexpr int kSpinner = 15;
}

StatusPill::StatusPill(QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this)), m_cancel(new QPushButton(QStringLiteral("取消"), this)) {
    setObjectName(QStringLiteral("statusPill"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setObjectName(QStringLiteral("statusText"));
    m_label->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    // The left margin keeps the text clear of the painted spinner: 16 px inset + 15 px spinner + 8
    // px gap = 39 px.
    layout->setContentsMargins(16 + kSpinner + 8, 8, 16, 8);
    layout->addWidget(m_label);
    m_cancel->setObjectName(QStringLiteral("statusCancel"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton#statusCancel { background: rgba(255,255,255,0.1); color: #ffffff; border: none;"
                       " border-radius: 10px; padding: 3px 12px; font-size: 13px; }"
                       "QPushButton#statusCancel:hover { background: rgba(255,255,255,0.2); }"));
    m_cancel->hide();
    layout->addWidget(m_cancel, 0, Qt::AlignVCenter);
    connect(m_cancel, &QPushButton::clicked, this, &StatusPill::cancelRequested);
}

void StatusPill::setCancelable(bool cancelable) {
    // isVisibleTo(this) reads the button's own flag, so the check still works while the pill
    // itself is hidden; an unchanged state returns early.
    if (m_cancel->isVisibleTo(this) == cancelable)
        return;
    m_cancel->setVisible(cancelable);
    // The button can only be clicked if the pill stops letting pointer input through.
    setAttribute(Qt::WA_TransparentForMouseEvents, !cancelable);
    fitText();
}

void StatusPill::setText(const QString& text) {
    m_label->setText(text);
    fitText();
}

void StatusPill::setMaximumPillWidth(int width) {
    m_maxWidth = std::max(0, width);
    fitText();
}

void StatusPill::fitText() {
    // As wide as the text on one line, unless that is wider than allowed.
    ensurePolished();
    const QMargins margins = layout()->contentsMargins();
    // Adds the label's own frame, its width minus its contents width, to the layout margins.
    int frame = margins.left() + margins.right() + m_label->width() - m_label->contentsRect().width();
    if (m_cancel->isVisibleTo(this))
        frame += layout()->spacing() + m_cancel->sizeHint().width();
    const int oneLine = m_label->fontMetrics()
                            .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::AlignLeft, text())
                            .width();
    // When the cap applies, the word-wrapping label makes heightForWidth return the height of
    // several lines.
    const int w = std::min(oneLine + frame, m_maxWidth);
    resize(w, heightForWidth(w));
}

QString StatusPill::text() const { return m_label->text(); }

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(pill, QColor(0, 0, 0, 178));
    const QRectF spinner(16, (height() - kSpinner) / 2.0, kSpinner, kSpinner);
    p.setPen(QPen(QColor(0xff, 0x4d, 0x5b), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt measures angles in sixteenths of a degree. Negating m_angle moves the 270° arc clockwise
    // as the angle grows, and the 1 px inset keeps the 2 px pen inside the spinner's square.
    p.drawArc(spinner.adjusted(1, 1, -1, -1), -m_angle * 16, 270 * 16);
}

void StatusPill::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer)
        return;
    // At 12° every 33 ms, one turn takes 30 ticks, about one second.
    m_angle = (m_angle + 12) % 360;
    update();
}

void StatusPill::showEvent(QShowEvent*) {
    // The guard keeps a repeated show from starting a second timer.
    if (!m_timer)
        m_timer = startTimer(33);
}

void StatusPill::hideEvent(QHideEvent*) {
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

}  // namespace tarmelo
