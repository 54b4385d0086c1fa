#include "ui/panels/font_select.h"

#include "render/font_list.h"
#include "workspace/font_options.h"

namespace tarmelo {

FontSelect::FontSelect(QWidget* parent) : QComboBox(parent) {
    setCursor(Qt::PointingHandCursor);
    // The labels are long; the closed box shows what fits and the list shows them whole.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    for (const FontOption& option : fontOptions()) {
        addItem(option.label, option.value);
        setItemData(count() - 1, fontFor(option.value), Qt::FontRole);
    }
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

void FontSelect::setValue(const QString& value) {
    setCurrentIndex(findData(value));
    if (currentIndex() >= 0)
        setFont(fontFor(value));
}

}  // namespace tarmelo
