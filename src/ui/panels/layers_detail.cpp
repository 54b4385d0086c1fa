#include "ui/panels/layers_detail.h"

#include "ui/panels/color_pair.h"
#include "ui/panels/labeled_slider.h"
#include "ui/panels/layers_reading.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tarmelo {

namespace {

const QString kDefaultOutline = QStringLiteral("#ffffff");

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("caption"));
    return label;
}

}  // namespace

LayersDetail::LayersDetail(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("layerDetail"));
    // A press between the controls would otherwise reach the list below and select the row again,
    // clearing a slot chosen in the slot list.
    setAttribute(Qt::WA_NoMousePropagation);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_opacity = new LabeledSlider(QStringLiteral("不透明度"), 0.1, 1, 0.05, LabeledSlider::percent());
    m_opacity->setObjectName(QStringLiteral("layerOpacity"));
    column->addWidget(m_opacity);
    m_outline = new LabeledSlider(QStringLiteral("图标描边"), 0, 16, 1, LabeledSlider::suffixed(QStringLiteral("px")));
    m_outline->setObjectName(QStringLiteral("layerOutline"));
    column->addWidget(m_outline);

    m_colorRow = new QWidget;
    auto* colorLine = new QHBoxLayout(m_colorRow);
    colorLine->setContentsMargins(0, 0, 0, 0);
    colorLine->setSpacing(8);
    m_color = new ColorPair;
    m_color->setObjectName(QStringLiteral("layerOutlineColor"));
    // The text only shows the colour; the swatch picks it.
    m_color->textField()->setReadOnly(true);
    m_color->textField()->setFocusPolicy(Qt::NoFocus);
    colorLine->addWidget(caption(QStringLiteral("描边颜色")));
    colorLine->addWidget(m_color, 1);
    column->addWidget(m_colorRow);

    // X and Y in the first row, width and height in the second.
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Numbers only: a sign, digits and a fraction, which the reading drops.
    const auto* numbers =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,9}(\\.\\d*)?")), this);
    const QString captions[4] = {QStringLiteral("X:"), QStringLiteral("Y:"), QStringLiteral("宽:"),
                                 QStringLiteral("高:")};
    for (int which = X; which <= Height; ++which) {
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("layerNumberField"));
        field->setValidator(numbers);
        field->setAccessibleName(captions[which]);
        m_fields[which] = field;
        auto* cell = new QHBoxLayout;
        cell->setSpacing(6);
        auto* label = caption(captions[which]);
        label->setMinimumWidth(18);
        cell->addWidget(label);
        cell->addWidget(field, 1);
        grid->addLayout(cell, which / 2, which % 2);
        connect(field, &QLineEdit::textEdited, this,
                [this, which](const QString& text) { sendField(static_cast<Field>(which), text); });
        // Leaving the field, or pressing Enter in it, shows what was stored ("5" in the width becomes 12).
        connect(field, &QLineEdit::editingFinished, this, [this, field, which] {
            const QString shown = shownInteger(storedValue(static_cast<Field>(which)));
            if (field->text() != shown)
                field->setText(shown);
        });
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    connect(m_opacity, &LabeledSlider::valueChanged, this, [this](double value) {
        LayerPatch patch;
        patch.opacity = value;
        Q_EMIT edited(patch);
    });
    // The first outline gets a colour, so that it shows at all.
    connect(m_outline, &LabeledSlider::valueChanged, this, [this](double value) {
        LayerPatch patch;
        patch.strokeWidth = value;
        patch.strokeColor = m_layer.strokeColor.value_or(kDefaultOutline);
        Q_EMIT edited(patch);
    });
    connect(m_color, &ColorPair::colorEdited, this, [this](const QString& color) {
        LayerPatch patch;
        patch.strokeColor = color;
        Q_EMIT edited(patch);
    });
}

void LayersDetail::showLayer(const Layer& layer) {
    m_layer = layer;
    m_opacity->setValue(layer.opacity.value_or(1));
    const double outline = layer.strokeWidth.value_or(0);
    m_outline->setValue(outline);
    m_color->setColor(layer.strokeColor.value_or(kDefaultOutline).toUpper());
    m_colorRow->setVisible(outline > 0);
    showFields();
}

double LayersDetail::storedValue(Field which) const {
    switch (which) {
    case X:
        return m_layer.x;
    case Y:
        return m_layer.y;
    case Width:
        return m_layer.width;
    case Height:
        return m_layer.height;
    }
    return 0;
}

void LayersDetail::showFields() {
    for (int which = X; which <= Height; ++which) {
        QLineEdit* field = m_fields[which];
        // Rewriting a field while it is typed in would undo what the user is typing.
        if (field->hasFocus())
            continue;
        const QString shown = shownInteger(storedValue(static_cast<Field>(which)));
        if (field->text() != shown)
            field->setText(shown);
    }
}

void LayersDetail::sendField(Field which, const QString& text) {
    LayerPatch patch;
    switch (which) {
    case X:
        patch.x = readPosition(text);
        break;
    case Y:
        patch.y = readPosition(text);
        break;
    case Width:
        patch.width = readSide(text);
        break;
    case Height:
        patch.height = readSide(text);
        break;
    }
    Q_EMIT edited(patch);
}

}  // namespace tarmelo
