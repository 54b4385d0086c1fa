#pragma once

#include "model/geometry.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace tarmelo {

// Each record's fields in declaration order, as X(type, name, default, role). The lists drive the
// records, their partial forms, patching, the names of edited fields, the project file and the
// repaint cache's keys, so a field added here is carried everywhere. Roles:
//   key      the id: never patched, written and checked for uniqueness by hand
//   fixed    kept in project files, changed only by replacing the whole record
//   edit     kept in project files and changed by a patch
//   picture  a picture's source and pixels: never patched, written to project files by hand
#define TARMELO_IF_EDIT(role, ...) TARMELO_IF_EDIT_##role(__VA_ARGS__)
#define TARMELO_IF_EDIT_key(...)
#define TARMELO_IF_EDIT_fixed(...)
#define TARMELO_IF_EDIT_edit(...) __VA_ARGS__
#define TARMELO_IF_EDIT_picture(...)
#define TARMELO_IF_SAVED(role, ...) TARMELO_IF_SAVED_##role(__VA_ARGS__)
#define TARMELO_IF_SAVED_key(...)
#define TARMELO_IF_SAVED_fixed(...) __VA_ARGS__
#define TARMELO_IF_SAVED_edit(...) __VA_ARGS__
#define TARMELO_IF_SAVED_picture(...)

// labelOffset: absent means (0, 0).
#define TARMELO_SLOT_FIELDS(X)                                                                                         \
    X(QString, id, {}, key)                                                                                            \
    X(QString, label, {}, fixed)                                                                                       \
    X(Polygon, points, {}, fixed)                                                                                      \
    X(std::optional<Point>, labelOffset, std::nullopt, fixed)

// src: the "blob:…" handle of an added file, or an asset path such as "/presets/Garage_ico.png";
// opacity: absent means 1; strokeWidth: image pixels, absent means 0.
#define TARMELO_LAYER_FIELDS(X)                                                                                        \
    X(QString, id, {}, key)                                                                                            \
    X(QString, name, {}, edit)                                                                                         \
    X(QString, src, {}, picture)                                                                                       \
    X(double, x, 0, edit)                                                                                              \
    X(double, y, 0, edit)                                                                                              \
    X(double, width, 0, edit)                                                                                          \
    X(double, height, 0, edit)                                                                                         \
    X(std::optional<double>, opacity, std::nullopt, edit)                                                              \
    X(bool, visible, true, edit)                                                                                       \
    X(QImage, bitmap, {}, picture)                                                                                     \
    X(std::optional<double>, strokeWidth, std::nullopt, edit)                                                          \
    X(std::optional<QString>, strokeColor, std::nullopt, edit)

// kind: "rect", "ellipse", "line" or "arrow"; diag: "tlbr" or "trbl"; strokeWidth: scale units.
#define TARMELO_SHAPE_FIELDS(X)                                                                                        \
    X(QString, id, {}, key)                                                                                            \
    X(QString, kind, {}, fixed)                                                                                        \
    X(double, x, 0, edit)                                                                                              \
    X(double, y, 0, edit)                                                                                              \
    X(double, width, 0, edit)                                                                                          \
    X(double, height, 0, edit)                                                                                         \
    X(QString, diag, QStringLiteral("tlbr"), edit)                                                                     \
    X(QString, strokeColor, {}, edit)                                                                                  \
    X(double, strokeWidth, 0, edit)                                                                                    \
    X(QString, fillColor, {}, edit)                                                                                    \
    X(double, fillOpacity, 0, edit)

#define TARMELO_DECLARE_RECORD_FIELD(type, name, init, role) type name = init;

// A patch sets a field or leaves it; an optional field is set to a value, never cleared.
template <typename T>
struct PatchFieldOf {
    using type = std::optional<T>;
};
template <typename T>
struct PatchFieldOf<std::optional<T>> {
    using type = std::optional<T>;
};
template <typename T>
using PatchField = typename PatchFieldOf<T>::type;

#define TARMELO_DECLARE_RECORD_PATCH_FIELD(type, name, init, role) TARMELO_IF_EDIT(role, PatchField<type> name;)

struct Slot {
    TARMELO_SLOT_FIELDS(TARMELO_DECLARE_RECORD_FIELD)
    friend bool operator==(const Slot&, const Slot&) = default;
};

struct Layer {
    TARMELO_LAYER_FIELDS(TARMELO_DECLARE_RECORD_FIELD)
    friend bool operator==(const Layer&, const Layer&) = default;
};

struct Shape {
    TARMELO_SHAPE_FIELDS(TARMELO_DECLARE_RECORD_FIELD)
    friend bool operator==(const Shape&, const Shape&) = default;
};

// One list of the settings fields drives the record, its partial form and the merge,
// so a field added here is carried everywhere.
#define TARMELO_MAP_SETTINGS_FIELDS(X)                                                                                 \
    X(QString, activityName, QStringLiteral("ORVA LOGISTICS CONVOY #39"))                                              \
    X(QString, route, QStringLiteral("B"))                                                                             \
    X(QString, routeLabel, QStringLiteral("ROUTE B"))                                                                  \
    X(QString, logoText, QStringLiteral("VUR"))                                                                        \
    X(bool, showHeader, true)                                                                                          \
    X(QString, fillColor, QStringLiteral("#d11f2a"))                                                                   \
    X(double, fillOpacity, 0.55)                                                                                       \
    X(double, strokeWidth, 4)                                                                                          \
    X(QString, slotPrefix, QStringLiteral("SOLT"))                                                                     \
    X(double, labelSize, 44)                                                                                           \
    X(QString, headerColor, QStringLiteral("#e11d2a"))                                                                 \
    X(QString, headerColorEnd, QStringLiteral("#e11d2a"))                                                              \
    X(QString, fontFamily, QStringLiteral("Oswald, sans-serif"))                                                       \
    X(QString, labelColor, QStringLiteral("#ffffff"))                                                                  \
    X(QString, labelStrokeColor, QStringLiteral("#000000"))                                                            \
    X(double, labelStrokeWidth, 14)                                                                                    \
    X(QString, logoStrokeColor, QStringLiteral("#ffffff"))                                                             \
    X(double, logoStrokeWidth, 0)                                                                                      \
    X(QString, titleFontFamily, QStringLiteral("Oswald, sans-serif"))                                                  \
    X(QString, titleColor, QStringLiteral("#ffffff"))                                                                  \
    X(QString, routeFontFamily, QStringLiteral("Oswald, sans-serif"))                                                  \
    X(QString, routeColor, QStringLiteral("#ffffff"))                                                                  \
    X(std::optional<QString>, logoImage, std::nullopt)                                                                 \
    X(std::optional<QString>, logoName, std::nullopt)                                                                  \
    X(bool, labelFit, true)                                                                                            \
    X(bool, bannerAbove, false)

#define TARMELO_DECLARE_FIELD(type, name, init) type name = init;
#define TARMELO_DECLARE_PATCH_FIELD(type, name, init) std::optional<type> name;

// The built-in defaults are the member initialisers.
struct MapSettings {
    TARMELO_MAP_SETTINGS_FIELDS(TARMELO_DECLARE_FIELD)
    friend bool operator==(const MapSettings&, const MapSettings&) = default;
};

// A settings edit: only the fields that are set are merged.
struct MapSettingsPatch {
    TARMELO_MAP_SETTINGS_FIELDS(TARMELO_DECLARE_PATCH_FIELD)
};

void mergeSettings(MapSettings& target, const MapSettingsPatch& patch);

struct ImageDocument {
    QString id;
    QString fileName;
    QString src;  // "blob:…" handle of the imported bytes
    int width = 0;
    int height = 0;
    QList<Slot> slots;
    QList<Layer> overlays;
    QList<Shape> shapes;
    MapSettings settings;
    QImage bitmap;
    // Pictures compare by pixels, after a quick look at whether they are the same shared one.
    friend bool operator==(const ImageDocument&, const ImageDocument&) = default;
};

// Partial layer and shape records for patchLayer / patchShape: the `edit` fields, each optional.
struct LayerPatch {
    TARMELO_LAYER_FIELDS(TARMELO_DECLARE_RECORD_PATCH_FIELD)
};

struct ShapePatch {
    TARMELO_SHAPE_FIELDS(TARMELO_DECLARE_RECORD_PATCH_FIELD)
};

void applyPatch(Layer& layer, const LayerPatch& patch);
void applyPatch(Shape& shape, const ShapePatch& patch);

// The names of the fields a patch sets, each followed by a comma.
QString fieldNames(const LayerPatch& patch);
QString fieldNames(const ShapePatch& patch);
QString fieldNames(const MapSettingsPatch& patch);

// The style every new shape starts with.
struct ShapeStyle {
    QString strokeColor;
    double strokeWidth;
    QString fillColor;
    double fillOpacity;
};
inline const ShapeStyle defaultShapeStyle{QStringLiteral("#ffd23f"), 5, QStringLiteral("#ffd23f"), 0};

// The position of the record whose id is `id` in `list`, or -1; an empty id finds nothing.
template <typename List>
qsizetype indexOfId(const List& list, const QString& id) {
    if (id.isEmpty())
        return -1;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    return -1;
}

// The record whose id is `id` in `list`, or nullptr.
template <typename List>
const typename List::value_type* findById(const List& list, const QString& id) {
    const qsizetype i = indexOfId(list, id);
    return i < 0 ? nullptr : &list[i];
}

// A random version-4 UUID in its 36-character form.
QString newId();

// The label of a slot numbered `number` under `prefix`: "SOLT" and 7 give "SOLT 7"; only the ends
// of the whole text are trimmed, so an empty prefix gives just the number.
QString slotLabel(const QString& prefix, int number);

}  // namespace tarmelo
