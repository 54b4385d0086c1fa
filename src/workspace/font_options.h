#pragma once

#include <QList>
#include <QString>

namespace tarmelo {

// One choice of the font drop-downs: the label shown and the family list stored in the settings.
struct FontOption {
    QString label;
    QString value;
};

// The 20 fonts offered for the map's texts, in the order shown.
const QList<FontOption>& fontOptions();

}  // namespace tarmelo
