#include "ui/panels/font_select.h"

#include "render/font_list.h"
#include "ui/text_fit.h"
#include "workspace/font_options.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace tarmelo {

FontSelect::FontSelect(QWidget* parent) : QComboBox(parent) {
    setCursor(Qt::PointingHandCursor);
    // The labels are long; the closed box shows what fits and the list shows them whole.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    for (const FontOption& option : fontOptions())
        addItem(option.label, option.value);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
    setToolTip(currentText());
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString value = itemData(index).toString();
        setFont(fontFor(value));
        Q_EMIT valueChosen(value);
    });
}

QFont FontSelect::fontFor(const QString& value) {
    QFont font = fontFromFamilyList(value, QFont::Normal);
    font.setPixelSize(14);
    // The panel's text is hinted like the rest of the interface; the map's text is not.
    font.setHintingPreference(QFont::PreferDefaultHinting);
    return font;
}

void FontSelect::showPopup() {
    // The entries take their faces when the list first opens: set before, every change of the
    // box's font or style would lay the hidden list out again and load all twenty fonts, none of
    // which the closed box needs.
    if (!m_facesSet) {
        for (int i = 0; i < count(); ++i)
            setItemData(i, fontFor(itemData(i).toString()), Qt::FontRole);
        m_facesSet = true;
    }
    QAbstractItemView* list = view();
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + scrollBar + 8);
    QComboBox::showPopup();
}

void FontSelect::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fitLabel(option.currentText, fontMetrics(), field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void FontSelect::setValue(const QString& value) {
    setCurrentIndex(findData(value));
    if (currentIndex() >= 0)
        setFont(fontFor(value));
}

}  // namespace tarmelo
