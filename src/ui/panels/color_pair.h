#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace tarmelo {

// A colour picker and a text field bound to one colour. The picker writes "#rrggbb" in lower
// case; the text field sends what is typed, unaltered.
class ColorPair : public QWidget {
    Q_OBJECT
public:
    explicit ColorPair(QWidget* parent = nullptr);

    // Shows `color` in both controls without sending it.
    void setColor(const QString& color);
    QLineEdit* textField() const { return m_text; }
    QPushButton* swatch() const { return m_swatch; }

Q_SIGNALS:
    void colorEdited(const QString& color);

private:
    void openPicker();
    void paintSwatch(const QString& color);

    QPushButton* m_swatch = nullptr;
    QLineEdit* m_text = nullptr;
};

}  // namespace tarmelo
