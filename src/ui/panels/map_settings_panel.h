#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarmelo {

class ColorPair;
class FontSelect;
class LabeledSlider;
class LogoPickerButton;
class LogoPickerDialog;
class SwitchRow;
class WorkspaceController;
struct MapSettings;
struct MapSettingsPatch;

// The banner and slot style of the map: every control shows the effective settings and sends
// each change at once to the controller's updateSettings (which also makes it the default for
// images imported later). Holds the banner's logo picker.
class MapSettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit MapSettingsPanel(WorkspaceController& controller, QWidget* parent = nullptr);

    // The logo dialog, made over this panel's window the first time it is asked for.
    LogoPickerDialog* logoPicker();
    LogoPickerButton* logoButton() const { return m_logoButton; }

private:
    void refresh();
    void send(const MapSettingsPatch& patch);
    // Each control is made inside `parent`, its place in the panel.
    QLineEdit* textField(QWidget* parent, const QString& name, const QString& placeholder,
                         std::optional<QString> MapSettingsPatch::*field);
    ColorPair* colorPair(QWidget* parent, const QString& name, std::optional<QString> MapSettingsPatch::*field);
    FontSelect* fontSelect(QWidget* parent, const QString& name, std::optional<QString> MapSettingsPatch::*field);

    WorkspaceController& m_controller;
    QPushButton* m_applyAll = nullptr;
    QList<QPushButton*> m_bannerPlaces;
    SwitchRow* m_labelFit = nullptr;
    QLineEdit* m_activityName = nullptr;
    FontSelect* m_titleFont = nullptr;
    ColorPair* m_titleColor = nullptr;
    QList<QPushButton*> m_routes;
    QLineEdit* m_logoText = nullptr;
    QLineEdit* m_routeLabel = nullptr;
    FontSelect* m_routeFont = nullptr;
    ColorPair* m_routeColor = nullptr;
    LogoPickerButton* m_logoButton = nullptr;
    QWidget* m_logoOutline = nullptr;
    ColorPair* m_logoStrokeColor = nullptr;
    QComboBox* m_logoStrokeWidth = nullptr;
    SwitchRow* m_showHeader = nullptr;
    ColorPair* m_headerColor = nullptr;
    ColorPair* m_headerColorEnd = nullptr;
    FontSelect* m_fontFamily = nullptr;
    QLineEdit* m_slotPrefix = nullptr;
    ColorPair* m_fillColor = nullptr;
    LabeledSlider* m_fillOpacity = nullptr;
    LabeledSlider* m_strokeWidth = nullptr;
    LabeledSlider* m_labelSize = nullptr;
    ColorPair* m_labelColor = nullptr;
    ColorPair* m_labelStrokeColor = nullptr;
    LabeledSlider* m_labelStrokeWidth = nullptr;
    QPointer<LogoPickerDialog> m_logoPicker;
};

}  // namespace tarmelo
