#pragma once

#include <QList>
#include <QString>

namespace tarmelo {

// The ETS2 map icons offered as layers, in the order shown.
struct IconPreset {
    QString id;
    QString name;
    QString file;  // under the assets; the asset path is "/" + file
};

const QList<IconPreset>& iconPresets();
const IconPreset* findIconPreset(const QString& id);

}  // namespace tarmelo
