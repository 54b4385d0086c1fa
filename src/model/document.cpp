#include "model/document.h"

#include <QUuid>

namespace tarmelo {

#define TARMELO_MERGE_FIELD(type, name, init)                                                                          \
    if (patch.name)                                                                                                    \
        target.name = *patch.name;

void mergeSettings(MapSettings& target, const MapSettingsPatch& patch) {
    TARMELO_MAP_SETTINGS_FIELDS(TARMELO_MERGE_FIELD)
}

namespace {
template <typename T>
void take(T& field, const std::optional<T>& value) {
    if (value)
        field = *value;
}
template <typename T>
void take(std::optional<T>& field, const std::optional<T>& value) {
    if (value)
        field = *value;
}
}  // namespace

void applyPatch(Layer& layer, const LayerPatch& patch) {
    take(layer.name, patch.name);
    take(layer.x, patch.x);
    take(layer.y, patch.y);
    take(layer.width, patch.width);
    take(layer.height, patch.height);
    take(layer.opacity, patch.opacity);
    take(layer.visible, patch.visible);
    take(layer.strokeWidth, patch.strokeWidth);
    take(layer.strokeColor, patch.strokeColor);
}

void applyPatch(Shape& shape, const ShapePatch& patch) {
    take(shape.x, patch.x);
    take(shape.y, patch.y);
    take(shape.width, patch.width);
    take(shape.height, patch.height);
    take(shape.diag, patch.diag);
    take(shape.strokeColor, patch.strokeColor);
    take(shape.strokeWidth, patch.strokeWidth);
    take(shape.fillColor, patch.fillColor);
    take(shape.fillOpacity, patch.fillOpacity);
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString slotLabel(const QString& prefix, int number) {
    return (prefix + QLatin1Char(' ') + QString::number(number)).trimmed();
}

}  // namespace tarmelo
