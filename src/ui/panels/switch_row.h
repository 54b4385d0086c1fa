#pragma once

#include <QFrame>

class QCheckBox;

namespace tarmelo {

// A framed row with its text on the left and a check box at its right end; a click anywhere on
// the row toggles the box.
class SwitchRow : public QFrame {
    Q_OBJECT
public:
    explicit SwitchRow(const QString& text, QWidget* parent = nullptr);

    // Shows `on` without sending it.
    void setChecked(bool on);
    bool isChecked() const;
    QCheckBox* checkBox() const { return m_box; }

Q_SIGNALS:
    void toggledByUser(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCheckBox* m_box;
};

}  // namespace tarmelo
