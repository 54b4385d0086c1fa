#include "ui/panels/map_settings_panel.h"

#include "ui/panels/color_pair.h"
#include "ui/panels/font_select.h"
#include "ui/panels/labeled_slider.h"
#include "ui/panels/logo_picker_button.h"
#include "ui/panels/logo_picker_dialog.h"
#include "ui/panels/panel_fields.h"
#include "ui/panels/panel_heading.h"
#include "ui/panels/switch_row.h"
#include "workspace/workspace_controller.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarmelo {

namespace {

const QString kWhite = QStringLiteral("#ffffff");

QString orElse(const QString& value, const QString& fallback) { return value.isEmpty() ? fallback : value; }

// Rewriting an equal text would move the cursor of someone typing in the field.
void showText(QLineEdit* field, const QString& text) {
    if (field->text() != text)
        field->setText(text);
}

// The colour codes of the banner's texts read in capitals, in a monospaced face; what is stored
// stays as typed.
void showInCapitals(ColorPair* pair) {
    QFont font = pair->textField()->font();
    font.setCapitalization(QFont::AllUppercase);
    pair->textField()->setFont(font);
}

// A control under a small caption, for the framed boxes.
QWidget* smallCaptioned(const QString& caption, QWidget* control) {
    QWidget* box = captioned(caption, control);
    box->findChild<QLabel*>()->setObjectName(QStringLiteral("smallCaption"));
    return box;
}

// Two controls side by side in equal columns.
QGridLayout* twoColumns(QWidget* left, QWidget* right) {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);
    grid->addWidget(left, 0, 0);
    grid->addWidget(right, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return grid;
}

// The faint framed box that groups a field's font and colour.
QFrame* framedBox() {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("settingsGroup"));
    return box;
}

QFrame* framedColumns(QWidget* left, QWidget* right) {
    QFrame* box = framedBox();
    QGridLayout* grid = twoColumns(left, right);
    grid->setContentsMargins(10, 10, 10, 10);
    box->setLayout(grid);
    return box;
}

// A field with the box that belongs to it, kept closer together than the panel's rows.
QWidget* stacked(QWidget* top, QWidget* bottom) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(top);
    column->addWidget(bottom);
    return box;
}

}  // namespace

MapSettingsPanel::MapSettingsPanel(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("mapSettingsPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    column->addWidget(panelHeading(QStringLiteral("活动信息")));

    // One event usually spans several yards: its settings go to all of them at once.
    m_applyAll = new QPushButton(QStringLiteral("应用到全部图片"));
    m_applyAll->setObjectName(QStringLiteral("applyToAll"));
    m_applyAll->setCursor(Qt::PointingHandCursor);
    connect(m_applyAll, &QPushButton::clicked, this, [this] { m_controller.applySettingsToAll(); });
    column->addWidget(m_applyAll);

    m_activityName = textField(QStringLiteral("activityName"), QStringLiteral("例如 ORVA LOGISTICS CONVOY #39"),
                               &MapSettingsPatch::activityName);
    m_titleFont = fontSelect(QStringLiteral("titleFontFamily"), &MapSettingsPatch::titleFontFamily);
    m_titleColor = colorPair(QStringLiteral("titleColor"), &MapSettingsPatch::titleColor);
    showInCapitals(m_titleColor);
    column->addWidget(stacked(captioned(QStringLiteral("活动名称"), m_activityName),
                              framedColumns(smallCaptioned(QStringLiteral("标题字体"), m_titleFont),
                                            smallCaptioned(QStringLiteral("标题颜色"), m_titleColor))));

    for (const QString& letter : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        QPushButton* button = segmentButton(QStringLiteral("路线 ") + letter);
        button->setProperty("route", letter);
        // The letter and its label go together, so a label typed before is replaced.
        connect(button, &QPushButton::clicked, this, [this, letter] {
            MapSettingsPatch patch;
            patch.route = letter;
            patch.routeLabel = QStringLiteral("ROUTE ") + letter;
            send(patch);
        });
        m_routes << button;
    }
    column->addWidget(captioned(QStringLiteral("路线"), segmentBar(m_routes)));

    m_logoText = textField(QStringLiteral("logoText"), QStringLiteral("VUR"), &MapSettingsPatch::logoText);
    column->addWidget(captioned(QStringLiteral("徽标文字"), m_logoText));

    m_routeLabel = textField(QStringLiteral("routeLabel"), QStringLiteral("ROUTE B"), &MapSettingsPatch::routeLabel);
    m_routeFont = fontSelect(QStringLiteral("routeFontFamily"), &MapSettingsPatch::routeFontFamily);
    m_routeColor = colorPair(QStringLiteral("routeColor"), &MapSettingsPatch::routeColor);
    showInCapitals(m_routeColor);
    column->addWidget(stacked(captioned(QStringLiteral("路线标签（导出显示）"), m_routeLabel),
                              framedColumns(smallCaptioned(QStringLiteral("路线字体"), m_routeFont),
                                            smallCaptioned(QStringLiteral("路线颜色"), m_routeColor))));

    m_logoButton = new LogoPickerButton;
    connect(m_logoButton, &LogoPickerButton::clicked, this, [this] { logoPicker()->openPicker(); });
    column->addWidget(captioned(QStringLiteral("横幅徽标（ETS2 公司图标）"), m_logoButton));

    // Only while a logo picture is chosen; its values stay for the next picture.
    m_logoStrokeColor = colorPair(QStringLiteral("logoStrokeColor"), &MapSettingsPatch::logoStrokeColor);
    showInCapitals(m_logoStrokeColor);
    m_logoStrokeWidth = new QComboBox;
    m_logoStrokeWidth->setObjectName(QStringLiteral("logoStrokeWidth"));
    m_logoStrokeWidth->setCursor(Qt::PointingHandCursor);
    const QList<std::pair<QString, int>> widths{{QStringLiteral("无描边"), 0},
                                                {QStringLiteral("2px (细)"), 2},
                                                {QStringLiteral("4px (中)"), 4},
                                                {QStringLiteral("6px (粗)"), 6},
                                                {QStringLiteral("8px (极粗)"), 8}};
    for (const auto& [text, width] : widths)
        m_logoStrokeWidth->addItem(text, width);
    connect(m_logoStrokeWidth, &QComboBox::activated, this, [this](int index) {
        MapSettingsPatch patch;
        patch.logoStrokeWidth = m_logoStrokeWidth->itemData(index).toInt();
        send(patch);
    });
    QFrame* outline = framedBox();
    outline->setObjectName(QStringLiteral("logoOutline"));
    auto* outlineColumn = new QVBoxLayout(outline);
    outlineColumn->setContentsMargins(10, 10, 10, 10);
    outlineColumn->setSpacing(8);
    auto* outlineTitle = new QLabel(QStringLiteral("货场图标描边"));
    outlineTitle->setObjectName(QStringLiteral("groupTitle"));
    outlineColumn->addWidget(outlineTitle);
    outlineColumn->addLayout(twoColumns(smallCaptioned(QStringLiteral("描边颜色"), m_logoStrokeColor),
                                        smallCaptioned(QStringLiteral("描边粗细"), m_logoStrokeWidth)));
    m_logoOutline = outline;
    column->addWidget(m_logoOutline);

    m_showHeader = new SwitchRow(QStringLiteral("显示顶部横幅"));
    connect(m_showHeader, &SwitchRow::toggledByUser, this, [this](bool on) {
        MapSettingsPatch patch;
        patch.showHeader = on;
        send(patch);
    });
    column->addWidget(m_showHeader);

    for (const auto& [text, above] :
         {std::pair{QStringLiteral("覆盖图片顶部"), false}, std::pair{QStringLiteral("置于图片上方"), true}}) {
        QPushButton* button = segmentButton(text);
        button->setProperty("bannerAbove", above);
        connect(button, &QPushButton::clicked, this, [this, above = above] {
            MapSettingsPatch patch;
            patch.bannerAbove = above;
            send(patch);
        });
        m_bannerPlaces << button;
    }
    column->addWidget(captioned(QStringLiteral("横幅位置"), segmentBar(m_bannerPlaces)));

    m_headerColor = colorPair(QStringLiteral("headerColor"), &MapSettingsPatch::headerColor);
    m_headerColorEnd = colorPair(QStringLiteral("headerColorEnd"), &MapSettingsPatch::headerColorEnd);
    column->addLayout(twoColumns(captioned(QStringLiteral("横幅颜色 (左起)"), m_headerColor),
                                 captioned(QStringLiteral("横幅颜色 (右终)"), m_headerColorEnd)));

    m_fontFamily = fontSelect(QStringLiteral("fontFamily"), &MapSettingsPatch::fontFamily);
    column->addWidget(captioned(QStringLiteral("字体样式"), m_fontFamily));

    column->addWidget(divider());
    column->addWidget(panelHeading(QStringLiteral("车位样式")));

    m_slotPrefix = textField(QStringLiteral("slotPrefix"), QStringLiteral("SOLT"), &MapSettingsPatch::slotPrefix);
    m_fillColor = colorPair(QStringLiteral("fillColor"), &MapSettingsPatch::fillColor);
    column->addLayout(twoColumns(captioned(QStringLiteral("车位前缀"), m_slotPrefix),
                                 captioned(QStringLiteral("填充颜色"), m_fillColor)));

    const auto slider = [this, column](const QString& name, const QString& caption, double minimum, double maximum,
                                       double step, LabeledSlider::Format format, bool noneAtZero,
                                       std::optional<double> MapSettingsPatch::*field) {
        auto* s = new LabeledSlider(caption, minimum, maximum, step, std::move(format), noneAtZero);
        s->setObjectName(name);
        connect(s, &LabeledSlider::valueChanged, this, [this, field](double value) {
            MapSettingsPatch patch;
            patch.*field = value;
            send(patch);
        });
        column->addWidget(s);
        return s;
    };
    m_fillOpacity = slider(QStringLiteral("fillOpacity"), QStringLiteral("填充透明度"), 0.1, 0.9, 0.05,
                           LabeledSlider::percent(), false, &MapSettingsPatch::fillOpacity);
    m_strokeWidth = slider(QStringLiteral("strokeWidth"), QStringLiteral("边框粗细"), 0, 12, 1,
                           LabeledSlider::suffixed(QStringLiteral("px")), false, &MapSettingsPatch::strokeWidth);
    m_labelSize = slider(QStringLiteral("labelSize"), QStringLiteral("车位号字号"), 16, 96, 2,
                         LabeledSlider::suffixed(QStringLiteral("px")), false, &MapSettingsPatch::labelSize);

    m_labelFit = new SwitchRow(QStringLiteral("车位号自适应"));
    connect(m_labelFit, &SwitchRow::toggledByUser, this, [this](bool on) {
        MapSettingsPatch patch;
        patch.labelFit = on;
        send(patch);
    });
    column->addWidget(m_labelFit);

    m_labelColor = colorPair(QStringLiteral("labelColor"), &MapSettingsPatch::labelColor);
    m_labelStrokeColor = colorPair(QStringLiteral("labelStrokeColor"), &MapSettingsPatch::labelStrokeColor);
    column->addLayout(twoColumns(captioned(QStringLiteral("车位号文字颜色"), m_labelColor),
                                 captioned(QStringLiteral("描边颜色"), m_labelStrokeColor)));

    m_labelStrokeWidth =
        slider(QStringLiteral("labelStrokeWidth"), QStringLiteral("描边粗细"), 0, 40, 1,
               LabeledSlider::suffixed(QStringLiteral("%")), true, &MapSettingsPatch::labelStrokeWidth);

    connect(&m_controller, &WorkspaceController::settingsChanged, this, &MapSettingsPanel::refresh);
    connect(&m_controller, &WorkspaceController::activeImageChanged, this, &MapSettingsPanel::refresh);
    refresh();
}

LogoPickerDialog* MapSettingsPanel::logoPicker() {
    // Over the whole window, and made once so that its search is kept between openings.
    if (!m_logoPicker)
        m_logoPicker = new LogoPickerDialog(m_controller, window());
    return m_logoPicker;
}

void MapSettingsPanel::send(const MapSettingsPatch& patch) { m_controller.updateSettings(patch); }

QLineEdit* MapSettingsPanel::textField(const QString& name, const QString& placeholder,
                                       std::optional<QString> MapSettingsPatch::*field) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setProperty("textField", true);
    edit->setPlaceholderText(placeholder);
    // The text as typed, spaces and all.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        MapSettingsPatch patch;
        patch.*field = text;
        send(patch);
    });
    return edit;
}

ColorPair* MapSettingsPanel::colorPair(const QString& name, std::optional<QString> MapSettingsPatch::*field) {
    auto* pair = new ColorPair;
    pair->setObjectName(name);
    connect(pair, &ColorPair::colorEdited, this, [this, field](const QString& color) {
        MapSettingsPatch patch;
        patch.*field = color;
        send(patch);
    });
    return pair;
}

FontSelect* MapSettingsPanel::fontSelect(const QString& name, std::optional<QString> MapSettingsPatch::*field) {
    auto* select = new FontSelect;
    select->setObjectName(name);
    connect(select, &FontSelect::valueChosen, this, [this, field](const QString& value) {
        MapSettingsPatch patch;
        patch.*field = value;
        send(patch);
    });
    return select;
}

void MapSettingsPanel::refresh() {
    const MapSettings& s = m_controller.effectiveSettings();
    showText(m_activityName, s.activityName);
    m_titleFont->setValue(s.titleFontFamily);
    m_titleColor->setColor(orElse(s.titleColor, kWhite));
    for (QPushButton* button : m_routes)
        button->setChecked(button->property("route").toString() == s.route);
    showText(m_logoText, s.logoText);
    showText(m_routeLabel, s.routeLabel);
    m_routeFont->setValue(s.routeFontFamily);
    m_routeColor->setColor(orElse(s.routeColor, kWhite));

    m_logoButton->showLogo(s);
    m_logoOutline->setVisible(s.logoImage && !s.logoImage->isEmpty());
    m_logoStrokeColor->setColor(orElse(s.logoStrokeColor, kWhite));
    m_logoStrokeWidth->setCurrentIndex(m_logoStrokeWidth->findData(int(std::lround(s.logoStrokeWidth))));

    m_showHeader->setChecked(s.showHeader);
    for (QPushButton* button : m_bannerPlaces)
        button->setChecked(button->property("bannerAbove").toBool() == s.bannerAbove);
    m_applyAll->setEnabled(m_controller.activeImage() != nullptr);
    m_headerColor->setColor(s.headerColor);
    m_headerColorEnd->setColor(orElse(s.headerColorEnd, s.headerColor));
    m_fontFamily->setValue(s.fontFamily);

    showText(m_slotPrefix, s.slotPrefix);
    m_fillColor->setColor(s.fillColor);
    m_fillOpacity->setValue(s.fillOpacity);
    m_strokeWidth->setValue(s.strokeWidth);
    m_labelSize->setValue(s.labelSize);
    m_labelFit->setChecked(s.labelFit);
    m_labelColor->setColor(s.labelColor);
    m_labelStrokeColor->setColor(s.labelStrokeColor);
    m_labelStrokeWidth->setValue(s.labelStrokeWidth);
}

}  // namespace tarmelo
