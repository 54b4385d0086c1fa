#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace tarmelo {

// A caption and its formatted value on one line, a full-width slider below. The slider moves in
// whole steps from the minimum to the maximum; each move the user makes is sent as a double.
class LabeledSlider : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<QString(double)>;

    // The value followed by `suffix`, e.g. 5 → "5px".
    static Format suffixed(const QString& suffix);
    // The value × 100, rounded, followed by "%", e.g. 0.55 → "55%".
    static Format percent();

    // With `noneAtZero` the value 0 reads "无" whatever the format says.
    LabeledSlider(const QString& caption, double minimum, double maximum, double step, Format format,
                  bool noneAtZero = false, QWidget* parent = nullptr);

    double value() const;
    // Shows `value` (clamped, on the nearest step) without sending it.
    void setValue(double value);
    QString valueText() const;
    QSlider* slider() const { return m_slider; }

Q_SIGNALS:
    void valueChanged(double value);

private:
    double valueAt(int position) const;
    void showValue();

    double m_minimum;
    double m_step;
    Format m_format;
    bool m_noneAtZero;
    QLabel* m_value = nullptr;
    QSlider* m_slider = nullptr;
};

}  // namespace tarmelo
