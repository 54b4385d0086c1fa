/*
 * Holds the seven map-icon presets offered as layers and looks one up by its id. The catalogue is
 * a function-local static built on the first call.
 */
#include "workspace/icon_presets.h"

namespace tarmelo {

const QList<IconPreset>& iconPresets() {
    static const QList<IconPreset> presets{
        {QStringLiteral("garage"), QStringLiteral("车库 (Garage)"), QStringLiteral("presets/Garage_ico.png")},
        {QStringLiteral("dealer"), QStringLiteral("卡车销售商 (Dealer)"), QStringLiteral("presets/Dealer_ico.png")},
        {QStringLiteral("service"), QStringLiteral("修理厂 (Service)"), QStringLiteral("presets/Service_ico.png")},
        {QStringLiteral("rest"), QStringLiteral("休息区 (Rest Area)"), QStringLiteral("presets/Parking_ico.png")},
        {QStringLiteral("gas"), QStringLiteral("加油站 (Gas Station)"), QStringLiteral("presets/Gas_ico.png")},
        {QStringLiteral("port"), QStringLiteral("港口 (Port)"), QStringLiteral("presets/Port_ico.png")},
        {QStringLiteral("border"), QStringLiteral("边境 (Border)"), QStringLiteral("presets/Border_crossing_icon.png")},
    };
    return presets;
}

// Scans the seven entries in order and returns the first whose id matches exactly and
// case-sensitively, or nullptr when none does. The pointer refers into the static list, so it
// stays valid until the program ends.
const IconPreset* findIconPreset(const QString& id) {
    for (const IconPreset& preset : iconPresets())
        if (preset.id == id)
            return &preset;
    return nullptr;
}

}  // namespace tarmelo
