/*
 * A QSlider that counts whole steps, plus a label showing the formatted value: position p stands
 * for minimum + p × step, rounded to six decimals. A move by the user updates the label and emits
 * valueChanged with the double, while setValue blocks the slider's signals so that only the label
 * changes. The text comes from the Format given to the constructor, such as the ones suffixed and
 * percent build.
 */
#include "ui/panels/labeled_slider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace tarmelo {

LabeledSlider::Format LabeledSlider::suffixed(const QString& suffix) {
    return [suffix](double v) { return QString::number(v) + suffix; };
}

LabeledSlider::Format LabeledSlider::percent() {
    // lround makes a value such as 0.55, which is 55.00000000000001 after × 100, read as "55%".
    return [](double v) { return QString::number(std::lround(v * 100)) + QLatin1Char('%'); };
}

LabeledSlider::LabeledSlider(const QString& caption, double minimum, double maximum, double step, Format format,
                             bool noneAtZero, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_step(step), m_format(std::move(format)), m_noneAtZero(noneAtZero) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    auto* label = new QLabel(caption);
    label->setObjectName(QStringLiteral("caption"));
    m_value = new QLabel;
    m_value->setObjectName(QStringLiteral("sliderValue"));
    // The value takes the rest of the line, so a longer text never waits on a relayout to fit.
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(label);
    line->addWidget(m_value, 1);
    column->addLayout(line);

    // The slider counts steps, so a fractional step such as 0.05 never drifts off its grid.
    m_slider = new QSlider(Qt::Horizontal);
    // For 0.1 to 1 in steps of 0.05, 0.9 / 0.05 is 17.999999999999996, which rounds to 18 steps,
    // so the range is 0 to 18.
    m_slider->setRange(0, static_cast<int>(std::lround((maximum - minimum) / step)));
    m_slider->setSingleStep(1);
    // A page step of one makes Page Up and clicks in the groove move by a single step too.
    m_slider->setPageStep(1);
    column->addWidget(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, [this] {
        showValue();
        Q_EMIT valueChanged(value());
    });
    showValue();
}

double LabeledSlider::valueAt(int position) const {
    // Rounded so that 0.1 + 10 × 0.05 is sent as 0.6, not 0.6000000000000001.
    return std::round((m_minimum + position * m_step) * 1e6) / 1e6;
}

double LabeledSlider::value() const { return valueAt(m_slider->value()); }

void LabeledSlider::setValue(double value) {
    const QSignalBlocker quiet(m_slider);
    // QSlider clamps positions out of range: on that opacity slider 1.2 gives 22 steps, which is
    // shown as 18, meaning 1.
    m_slider->setValue(static_cast<int>(std::lround((value - m_minimum) / m_step)));
    showValue();
}

QString LabeledSlider::valueText() const { return m_value->text(); }

void LabeledSlider::showValue() {
    const double v = value();
    // The exact comparison works because valueAt's rounding turns a zero minimum at step 0 into
    // exactly 0.
    m_value->setText(m_noneAtZero && v == 0 ? QStringLiteral("无") : m_format(v));
}

}  // namespace tarmelo
