#pragma once

#include <QAbstractButton>

#include <optional>

namespace tarmelo {

struct MapSettings;

// The wide button that opens the logo picker: the chosen logo fitted in a small white box (or
// the text logo, or "LOGO"), the logo's name, how many companies there are to choose from, and
// a building icon.
class LogoPickerButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize kLogoBox{48, 36};

    explicit LogoPickerButton(QWidget* parent = nullptr);

    void showLogo(const MapSettings& settings);
    // The texts on the button, as shown.
    QString nameText() const;
    QString hintText() const;
    QString boxText() const;  // what the white box shows without a picture
    // The white box, in the button's coordinates.
    QRect logoBox() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_image;
    std::optional<QString> m_name;
    QString m_text;
};

}  // namespace tarmelo
