#pragma once

#include <QComboBox>

namespace tarmelo {

// A drop-down of the 20 catalogue fonts: each entry listed in its own font, the closed box in the
// selected one. Choosing an entry sends its family list. The closed box shows the whole label
// when it fits, else the font's name without its description (the tooltip has it all); the
// list is as wide as its longest label.
class FontSelect : public QComboBox {
    Q_OBJECT
public:
    explicit FontSelect(QWidget* parent = nullptr);

    // Shows the entry whose family list is `value` (none when no entry has it) without sending it.
    void setValue(const QString& value);

    // The font an entry is drawn in, for the family list `value`.
    static QFont fontFor(const QString& value);

    void showPopup() override;

Q_SIGNALS:
    void valueChosen(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_facesSet = false;
};

}  // namespace tarmelo
