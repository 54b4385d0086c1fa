/*
 * Builds the map-settings side panel and keeps it in step with the controller. When the user
 * changes a control, the change becomes a MapSettingsPatch holding just that field, and send
 * forwards it to updateSettings. The controller's settingsChanged and activeImageChanged signals
 * call refresh, which writes the effective settings back into every control. The factories
 * textField, colorPair and fontSelect tie a widget to a patch field through a member pointer, so
 * one lambda shape serves every text, colour and font field. The logo button opens a single
 * LogoPickerDialog that is made on first use.
 */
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
#include <tuple>

namespace tarmelo {

namespace {

const QString kWhite = QStringLiteral("#ffffff");

// Empty counts as unset: orElse("", kWhite) gives #ffffff, and any other text comes back as it is.
QString orElse(const QString& value, const QString& fallback) { return value.isEmpty() ? fallback : value; }

// Rewriting an equal text would move the cursor of someone typing in the field.
void showText(QLineEdit* field, const QString& text) {
    if (field->text() != text)
        field->setText(text);
}

// The colour codes of the banner's texts read in capitals, in a monospaced face; what is stored
// stays as typed.
void showInCapitals(ColorPair* pair) {
    // Starts from the field's own font, so only the capitalization changes.
    QFont font = pair->textField()->font();
    font.setCapitalization(QFont::AllUppercase);
    pair->textField()->setFont(font);
}

// The panel is built in place, each part made inside its final parent: with the application's
// style sheet in place, a finished box added to a layout would be restyled widget by widget (and
// a drop-down would lay out its list again).

// `control`, made inside `box`, goes under the box's caption.
template <typename Control>
Control* under(QWidget* box, Control* control) {
    // Precondition: `box` already has a layout. The control is appended after whatever that layout
    // holds.
    box->layout()->addWidget(control);
    return control;
}

// Two columns of equal width; the layout of `parent` when one is given.
QGridLayout* twoColumns(QWidget* parent, int margin = 0) {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(margin, margin, margin, margin);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // With no parent, the caller nests the grid in another layout itself, as the outline group and
    // the slot row do.
    if (parent)
        parent->setLayout(grid);
    return grid;
}

// The faint framed box that groups a field's font and colour.
QFrame* framedBox(QWidget* parent) {
    auto* box = new QFrame(parent);
    // The object name is the styling hook; the logo outline group overrides it with its own.
    box->setObjectName(QStringLiteral("settingsGroup"));
    return box;
}

// A field with the box that belongs to it, kept closer together than the panel's rows.
QWidget* stackedBox(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // The 8-pixel spacing inside is tighter than the column's 14, which keeps a field next to its
    // group.
    column->setSpacing(8);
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
    // Enabled only while an image is active; refresh sets that.
    connect(m_applyAll, &QPushButton::clicked, this, [this] { m_controller.applySettingsToAll(); });
    column->addWidget(m_applyAll);

    const QString small = QStringLiteral("smallCaption");
    // The activity name shares one stacked box with its title font and colour group.
    QWidget* nameStack = stackedBox(this);
    column->addWidget(nameStack);
    QWidget* nameBox = captionBox(QStringLiteral("活动名称"), nameStack);
    nameStack->layout()->addWidget(nameBox);
    m_activityName =
        under(nameBox, textField(nameBox, QStringLiteral("activityName"),
                                 QStringLiteral("例如 ORVA LOGISTICS CONVOY #39"), &MapSettingsPatch::activityName));
    QFrame* titleGroup = framedBox(nameStack);
    nameStack->layout()->addWidget(titleGroup);
    QGridLayout* titleColumns = twoColumns(titleGroup, 10);
    QWidget* titleFontBox = captionBox(QStringLiteral("标题字体"), titleGroup, small);
    titleColumns->addWidget(titleFontBox, 0, 0);
    m_titleFont = under(
        titleFontBox, fontSelect(titleFontBox, QStringLiteral("titleFontFamily"), &MapSettingsPatch::titleFontFamily));
    QWidget* titleColorBox = captionBox(QStringLiteral("标题颜色"), titleGroup, small);
    titleColumns->addWidget(titleColorBox, 0, 1);
    m_titleColor =
        under(titleColorBox, colorPair(titleColorBox, QStringLiteral("titleColor"), &MapSettingsPatch::titleColor));
    showInCapitals(m_titleColor);

    QWidget* routeBox = captionBox(QStringLiteral("路线"), this);
    column->addWidget(routeBox);
    // Each button carries its letter as a property, so refresh can check the one matching s.route.
    for (const QString& letter : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        QPushButton* button = segmentButton(QStringLiteral("路线 ") + letter);
        button->setProperty("route", letter);
        // The letter and its label go together, so a label typed before is replaced.
        connect(button, &QPushButton::clicked, this, [this, letter] {
            MapSettingsPatch patch;
            patch.route = letter;
            // The label becomes "ROUTE " plus the letter, overwriting any custom text in the
            // route-label field; refresh then shows the new label.
            patch.routeLabel = QStringLiteral("ROUTE ") + letter;
            send(patch);
        });
        m_routes << button;
    }
    under(routeBox, segmentBar(m_routes, routeBox));

    QWidget* logoTextBox = captionBox(QStringLiteral("徽标文字"), this);
    column->addWidget(logoTextBox);
    m_logoText = under(logoTextBox, textField(logoTextBox, QStringLiteral("logoText"), QStringLiteral("VUR"),
                                              &MapSettingsPatch::logoText));

    QWidget* routeStack = stackedBox(this);
    column->addWidget(routeStack);
    QWidget* routeLabelBox = captionBox(QStringLiteral("路线标签（导出显示）"), routeStack);
    routeStack->layout()->addWidget(routeLabelBox);
    m_routeLabel = under(routeLabelBox, textField(routeLabelBox, QStringLiteral("routeLabel"),
                                                  QStringLiteral("ROUTE B"), &MapSettingsPatch::routeLabel));
    QFrame* routeGroup = framedBox(routeStack);
    routeStack->layout()->addWidget(routeGroup);
    QGridLayout* routeColumns = twoColumns(routeGroup, 10);
    QWidget* routeFontBox = captionBox(QStringLiteral("路线字体"), routeGroup, small);
    routeColumns->addWidget(routeFontBox, 0, 0);
    m_routeFont = under(
        routeFontBox, fontSelect(routeFontBox, QStringLiteral("routeFontFamily"), &MapSettingsPatch::routeFontFamily));
    QWidget* routeColorBox = captionBox(QStringLiteral("路线颜色"), routeGroup, small);
    routeColumns->addWidget(routeColorBox, 0, 1);
    m_routeColor =
        under(routeColorBox, colorPair(routeColorBox, QStringLiteral("routeColor"), &MapSettingsPatch::routeColor));
    showInCapitals(m_routeColor);

    QWidget* logoBox = captionBox(QStringLiteral("横幅徽标（ETS2 公司图标）"), this);
    column->addWidget(logoBox);
    // The button only shows the logo. A click opens the picker, which sends its own patch.
    m_logoButton = under(logoBox, new LogoPickerButton(logoBox));
    connect(m_logoButton, &LogoPickerButton::clicked, this, [this] { logoPicker()->openPicker(); });

    // Only while a logo picture is chosen; its values stay for the next picture.
    QFrame* outline = framedBox(this);
    // Replaces the settingsGroup name given by framedBox.
    outline->setObjectName(QStringLiteral("logoOutline"));
    column->addWidget(outline);
    auto* outlineColumn = new QVBoxLayout(outline);
    outlineColumn->setContentsMargins(10, 10, 10, 10);
    outlineColumn->setSpacing(8);
    auto* outlineTitle = new QLabel(QStringLiteral("货场图标描边"), outline);
    outlineTitle->setObjectName(QStringLiteral("groupTitle"));
    outlineColumn->addWidget(outlineTitle);
    // No parent widget: the grid is nested in outlineColumn instead of becoming the frame's
    // layout.
    QGridLayout* outlineColumns = twoColumns(nullptr);
    outlineColumn->addLayout(outlineColumns);
    QWidget* strokeColorBox = captionBox(QStringLiteral("描边颜色"), outline, small);
    outlineColumns->addWidget(strokeColorBox, 0, 0);
    m_logoStrokeColor = under(strokeColorBox, colorPair(strokeColorBox, QStringLiteral("logoStrokeColor"),
                                                        &MapSettingsPatch::logoStrokeColor));
    showInCapitals(m_logoStrokeColor);
    QWidget* strokeWidthBox = captionBox(QStringLiteral("描边粗细"), outline, small);
    outlineColumns->addWidget(strokeWidthBox, 0, 1);
    // A plain combo box rather than a slider, since the widths are the five fixed steps below.
    m_logoStrokeWidth = under(strokeWidthBox, new QComboBox(strokeWidthBox));
    m_logoStrokeWidth->setObjectName(QStringLiteral("logoStrokeWidth"));
    m_logoStrokeWidth->setCursor(Qt::PointingHandCursor);
    // Each entry's data is the width in pixels. refresh finds the entry with findData, and the
    // handler sends itemData.
    const QList<std::pair<QString, int>> widths{{QStringLiteral("无描边"), 0},
                                                {QStringLiteral("2px (细)"), 2},
                                                {QStringLiteral("4px (中)"), 4},
                                                {QStringLiteral("6px (粗)"), 6},
                                                {QStringLiteral("8px (极粗)"), 8}};
    for (const auto& [text, width] : widths)
        m_logoStrokeWidth->addItem(text, width);
    // activated fires only on a user choice, not when refresh sets the current index, so refresh
    // never sends a patch back through here.
    connect(m_logoStrokeWidth, &QComboBox::activated, this, [this](int index) {
        MapSettingsPatch patch;
        patch.logoStrokeWidth = m_logoStrokeWidth->itemData(index).toInt();
        send(patch);
    });
    m_logoOutline = outline;

    // The switch sends showHeader only; the banner controls below stay visible either way.
    m_showHeader = new SwitchRow(QStringLiteral("显示顶部横幅"), this);
    connect(m_showHeader, &SwitchRow::toggledByUser, this, [this](bool on) {
        MapSettingsPatch patch;
        patch.showHeader = on;
        send(patch);
    });
    column->addWidget(m_showHeader);

    QWidget* placeBox = captionBox(QStringLiteral("横幅位置"), this);
    column->addWidget(placeBox);
    // Pairs of caption and bannerAbove flag. The flag is stored on the button as a property for
    // refresh to compare.
    for (const auto& [text, above] :
         {std::pair{QStringLiteral("覆盖图片顶部"), false}, std::pair{QStringLiteral("置于图片上方"), true}}) {
        QPushButton* button = segmentButton(text);
        button->setProperty("bannerAbove", above);
        // above = above copies the structured binding into the lambda, since C++17 does not allow
        // capturing a structured binding directly.
        connect(button, &QPushButton::clicked, this, [this, above = above] {
            MapSettingsPatch patch;
            patch.bannerAbove = above;
            send(patch);
        });
        m_bannerPlaces << button;
    }
    under(placeBox, segmentBar(m_bannerPlaces, placeBox));

    // Two captioned controls side by side in the panel's column.
    const auto pairOfColours = [this, column](const QString& leftCaption, const QString& leftName,
                                              std::optional<QString> MapSettingsPatch::*leftField,
                                              const QString& rightCaption, const QString& rightName,
                                              std::optional<QString> MapSettingsPatch::*rightField) {
        // The grid is added to the column directly rather than through a widget, and each caption
        // box is parented to the panel.
        QGridLayout* grid = twoColumns(nullptr);
        column->addLayout(grid);
        QWidget* left = captionBox(leftCaption, this);
        grid->addWidget(left, 0, 0);
        ColorPair* leftPair = under(left, colorPair(left, leftName, leftField));
        QWidget* right = captionBox(rightCaption, this);
        grid->addWidget(right, 0, 1);
        // Returns both colour pairs so the caller can tie them to its members.
        return std::pair{leftPair, under(right, colorPair(right, rightName, rightField))};
    };
    std::tie(m_headerColor, m_headerColorEnd) = pairOfColours(
        QStringLiteral("横幅颜色 (左起)"), QStringLiteral("headerColor"), &MapSettingsPatch::headerColor,
        QStringLiteral("横幅颜色 (右终)"), QStringLiteral("headerColorEnd"), &MapSettingsPatch::headerColorEnd);

    QWidget* fontBox = captionBox(QStringLiteral("字体样式"), this);
    column->addWidget(fontBox);
    m_fontFamily = under(fontBox, fontSelect(fontBox, QStringLiteral("fontFamily"), &MapSettingsPatch::fontFamily));

    column->addWidget(divider(this));
    column->addWidget(panelHeading(QStringLiteral("车位样式")));

    QGridLayout* slotColumns = twoColumns(nullptr);
    column->addLayout(slotColumns);
    QWidget* prefixBox = captionBox(QStringLiteral("车位前缀"), this);
    slotColumns->addWidget(prefixBox, 0, 0);
    m_slotPrefix = under(prefixBox, textField(prefixBox, QStringLiteral("slotPrefix"), QStringLiteral("SOLT"),
                                              &MapSettingsPatch::slotPrefix));
    QWidget* fillBox = captionBox(QStringLiteral("填充颜色"), this);
    slotColumns->addWidget(fillBox, 0, 1);
    m_fillColor = under(fillBox, colorPair(fillBox, QStringLiteral("fillColor"), &MapSettingsPatch::fillColor));

    // Builds, names, wires and appends a LabeledSlider in one call. The column receives sliders in
    // call order, so they appear in the order they are made.
    const auto slider = [this, column](const QString& name, const QString& caption, double minimum, double maximum,
                                       double step, LabeledSlider::Format format, bool noneAtZero,
                                       std::optional<double> MapSettingsPatch::*field) {
        auto* s = new LabeledSlider(caption, minimum, maximum, step, std::move(format), noneAtZero, this);
        s->setObjectName(name);
        // Each slider writes its value into the member `field` of a fresh patch, so one lambda
        // serves every slider.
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

    m_labelFit = new SwitchRow(QStringLiteral("车位号自适应"), this);
    connect(m_labelFit, &SwitchRow::toggledByUser, this, [this](bool on) {
        MapSettingsPatch patch;
        patch.labelFit = on;
        send(patch);
    });
    column->addWidget(m_labelFit);

    std::tie(m_labelColor, m_labelStrokeColor) = pairOfColours(
        QStringLiteral("车位号文字颜色"), QStringLiteral("labelColor"), &MapSettingsPatch::labelColor,
        QStringLiteral("描边颜色"), QStringLiteral("labelStrokeColor"), &MapSettingsPatch::labelStrokeColor);

    // This is the only slider made with noneAtZero true. Its range is 0 to 40 in steps of 1, shown
    // with a % suffix.
    m_labelStrokeWidth =
        slider(QStringLiteral("labelStrokeWidth"), QStringLiteral("描边粗细"), 0, 40, 1,
               LabeledSlider::suffixed(QStringLiteral("%")), true, &MapSettingsPatch::labelStrokeWidth);

    // Either signal can change the effective settings: a settings edit or a switch to another
    // image.
    connect(&m_controller, &WorkspaceController::settingsChanged, this, &MapSettingsPanel::refresh);
    connect(&m_controller, &WorkspaceController::activeImageChanged, this, &MapSettingsPanel::refresh);
    // Fills every control from the current settings before any signal has fired.
    refresh();
}

LogoPickerDialog* MapSettingsPanel::logoPicker() {
    // Over the whole window, and made once so that its search is kept between openings.
    if (!m_logoPicker)
        m_logoPicker = new LogoPickerDialog(m_controller, window());
    return m_logoPicker;
}

// Every control's edit passes through here, one field per patch.
void MapSettingsPanel::send(const MapSettingsPatch& patch) { m_controller.updateSettings(patch); }

QLineEdit* MapSettingsPanel::textField(QWidget* parent, const QString& name, const QString& placeholder,
                                       std::optional<QString> MapSettingsPatch::*field) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // A dynamic property that marks the edit as a text field for styling.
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

ColorPair* MapSettingsPanel::colorPair(QWidget* parent, const QString& name,
                                       std::optional<QString> MapSettingsPatch::*field) {
    auto* pair = new ColorPair(parent);
    pair->setObjectName(name);
    connect(pair, &ColorPair::colorEdited, this, [this, field](const QString& color) {
        MapSettingsPatch patch;
        patch.*field = color;
        send(patch);
    });
    return pair;
}

FontSelect* MapSettingsPanel::fontSelect(QWidget* parent, const QString& name,
                                         std::optional<QString> MapSettingsPatch::*field) {
    auto* select = new FontSelect(parent);
    select->setObjectName(name);
    connect(select, &FontSelect::valueChosen, this, [this, field](const QString& value) {
        MapSettingsPatch patch;
        patch.*field = value;
        send(patch);
    });
    return select;
}

void MapSettingsPanel::refresh() {
    // refresh writes every control each time, even when only one field changed.
    const MapSettings& s = m_controller.effectiveSettings();
    showText(m_activityName, s.activityName);
    m_titleFont->setValue(s.titleFontFamily);
    m_titleColor->setColor(orElse(s.titleColor, kWhite));
    // Exactly one route button is checked when s.route is A, B or C; any other value leaves all
    // three unchecked.
    for (QPushButton* button : m_routes)
        button->setChecked(button->property("route").toString() == s.route);
    showText(m_logoText, s.logoText);
    showText(m_routeLabel, s.routeLabel);
    m_routeFont->setValue(s.routeFontFamily);
    m_routeColor->setColor(orElse(s.routeColor, kWhite));

    m_logoButton->showLogo(s);
    // Follows the same rule as the button: an absent or empty reference counts as no picture.
    m_logoOutline->setVisible(s.logoImage && !s.logoImage->isEmpty());
    m_logoStrokeColor->setColor(orElse(s.logoStrokeColor, kWhite));
    // The width is rounded to the nearest integer before the lookup. A width with no entry, such
    // as 3, gives findData -1, and the combo shows no selection.
    m_logoStrokeWidth->setCurrentIndex(m_logoStrokeWidth->findData(int(std::lround(s.logoStrokeWidth))));

    m_showHeader->setChecked(s.showHeader);
    for (QPushButton* button : m_bannerPlaces)
        button->setChecked(button->property("bannerAbove").toBool() == s.bannerAbove);
    // The apply-all button is usable only while an image is active.
    m_applyAll->setEnabled(m_controller.activeImage() != nullptr);
    // headerColor and the slot colours are shown as stored, with no white fallback, unlike the
    // title, route and outline colours.
    m_headerColor->setColor(s.headerColor);
    // An empty end colour is shown as the start colour, so the pair is not blank while a start
    // colour is set.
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
