/*
 * Implements the model's generic edits: merging a settings patch, applying layer and shape
 * patches, naming the fields a patch sets, and making record ids and slot labels. Each function is
 * a field-list macro expanded with a per-field macro, so it becomes one statement per listed
 * field.
 */
#include "model/document.h"

#include <QUuid>

namespace tarmelo {

// An unset patch field leaves the target's value as it is, so an empty patch changes nothing.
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
// This overload is for optional record fields. A set value replaces the field and an unset one
// leaves it, so a patch cannot make a field absent again.
template <typename T>
void take(std::optional<T>& field, const std::optional<T>& value) {
    if (value)
        field = *value;
}
}  // namespace

#define TARMELO_APPLY_FIELD(type, name, init, role) TARMELO_IF_EDIT(role, take(record.name, patch.name);)

void applyPatch(Layer& record, const LayerPatch& patch) { TARMELO_LAYER_FIELDS(TARMELO_APPLY_FIELD) }

void applyPatch(Shape& record, const ShapePatch& patch){TARMELO_SHAPE_FIELDS(TARMELO_APPLY_FIELD)}

// Each set field appends its name and a comma: a patch setting only `name` gives "name,", and an
// empty patch gives an empty string.
#define TARMELO_FIELD_NAME(name)                                                                                       \
    if (patch.name)                                                                                                    \
        names += QStringLiteral(#name ",");
#define TARMELO_RECORD_FIELD_NAME(type, name, init, role) TARMELO_IF_EDIT(role, TARMELO_FIELD_NAME(name))
#define TARMELO_SETTINGS_FIELD_NAME(type, name, init) TARMELO_FIELD_NAME(name)

QString fieldNames(const LayerPatch& patch) {
    QString names;
    TARMELO_LAYER_FIELDS(TARMELO_RECORD_FIELD_NAME)
    return names;
}

QString fieldNames(const ShapePatch& patch) {
    QString names;
    TARMELO_SHAPE_FIELDS(TARMELO_RECORD_FIELD_NAME)
    return names;
}

QString fieldNames(const MapSettingsPatch& patch) {
    QString names;
    TARMELO_MAP_SETTINGS_FIELDS(TARMELO_SETTINGS_FIELD_NAME)
    return names;
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString slotLabel(const QString& prefix, int number) {
    return (prefix + QLatin1Char(' ') + QString::number(number)).trimmed();
}

}  // namespace tarmelo
