#pragma once

#include "model/geometry.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace tarmelo {

struct Slot {
    QString id;
    QString label;
    Polygon points;
    std::optional<Point> labelOffset;  // absent means (0, 0)
    friend bool operator==(const Slot&, const Slot&) = default;
};

struct Layer {
    QString id;
    QString name;
    QString src;  // "blob:…" handle of an added file, or an asset path such as "/presets/Garage_ico.png"
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::optional<double> opacity;  // absent means 1
    bool visible = true;
    QImage bitmap;
    std::optional<double> strokeWidth;  // image pixels; absent means 0
    std::optional<QString> strokeColor;
    friend bool operator==(const Layer&, const Layer&) = default;
};

struct Shape {
    QString id;
    QString kind;  // "rect", "ellipse", "line", "arrow"
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QString diag = QStringLiteral("tlbr");  // "tlbr" or "trbl"
    QString strokeColor;
    double strokeWidth = 0;  // scale units
    QString fillColor;
    double fillOpacity = 0;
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

// Partial layer and shape records for patchLayer / patchShape.
struct LayerPatch {
    std::optional<QString> name;
    std::optional<double> x, y, width, height;
    std::optional<double> opacity;
    std::optional<bool> visible;
    std::optional<double> strokeWidth;
    std::optional<QString> strokeColor;
};

struct ShapePatch {
    std::optional<double> x, y, width, height;
    std::optional<QString> diag;
    std::optional<QString> strokeColor;
    std::optional<double> strokeWidth;
    std::optional<QString> fillColor;
    std::optional<double> fillOpacity;
};

void applyPatch(Layer& layer, const LayerPatch& patch);
void applyPatch(Shape& shape, const ShapePatch& patch);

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
