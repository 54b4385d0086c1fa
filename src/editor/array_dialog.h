/*
 * Declares the array generator's panel, which keeps one ArrayParams copy and reports it whole
 * through paramsChanged; the other two signals only pass on button clicks.
 */
#pragma once

#include "editor/array_layout.h"

#include <QFrame>

class QGridLayout;
class QLabel;
class QLineEdit;
class QSlider;

namespace tarmelo {

// The floating panel of the array generator: rows, columns, gaps and angle with a live count.
class ArrayDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;

    explicit ArrayDialog(QWidget* parent = nullptr);

    void setParams(const ArrayParams& params);
    ArrayParams params() const { return m_params; }

Q_SIGNALS:
    void paramsChanged(const tarmelo::ArrayParams& params);
    void generateRequested();
    void cancelRequested();

private:
    struct Field {
        QLineEdit* edit = nullptr;
        IntRange range;
        // The ArrayParams member this field edits, which lets one edited() and one showValues()
        // serve all four fields.
        int ArrayParams::*value = nullptr;
    };
    QLineEdit* addField(const QString& label, const QString& name, IntRange range, int ArrayParams::*value,
                        QGridLayout* grid, int row, int column);
    void edited(const Field& field, const QString& text);
    void showValues();

    // The values the widgets show, starting from ArrayParams' defaults until setParams replaces
    // them.
    ArrayParams m_params;
    QList<Field> m_fields;
    QLabel* m_count = nullptr;
    QLabel* m_angleLabel = nullptr;
    QSlider* m_angle = nullptr;
};

}  // namespace tarmelo
