#pragma once

#include "model/document.h"

#include <functional>
#include <optional>

namespace tarmelo {

// Tool ids.
namespace tools {
inline const QString select = QStringLiteral("select");
inline const QString polygon = QStringLiteral("polygon");
inline const QString wand = QStringLiteral("wand");
inline const QString region = QStringLiteral("region");
inline const QString array = QStringLiteral("array");
inline const QString pan = QStringLiteral("pan");
inline const QString rect = QStringLiteral("rect");
inline const QString ellipse = QStringLiteral("ellipse");
inline const QString line = QStringLiteral("line");
inline const QString arrow = QStringLiteral("arrow");
}  // namespace tools

// The magic wand's colour tolerance: its range and where it starts.
inline constexpr int kMinWandTolerance = 4;
inline constexpr int kMaxWandTolerance = 60;
inline constexpr int kDefaultWandTolerance = 16;

// How long the status pill shows a timed message: a result or a hint read at a glance, a failure
// worth a second look, a file saved or exported whose name is read.
inline constexpr int kResultMessageMs = 1800;
inline constexpr int kHintMessageMs = 2000;
inline constexpr int kFailureMessageMs = 2500;
inline constexpr int kFileMessageMs = 3000;

using SlotListFn = std::function<QList<Slot>(const QList<Slot>&)>;
using LayerListFn = std::function<QList<Layer>(const QList<Layer>&)>;
using ShapeListFn = std::function<QList<Shape>(const QList<Shape>&)>;

// What the canvas editor reads from the workspace and the operations it may call. Ids are
// empty strings where the workspace has none. List changes name the image they are bound to:
// the image that was active when the user's action began.
class EditorContext {
public:
    virtual ~EditorContext() = default;

    virtual const ImageDocument* activeImage() const = 0;
    virtual const MapSettings& effectiveSettings() const = 0;
    virtual QString tool() const = 0;
    virtual QString selectedSlotId() const = 0;
    virtual QString selectedLayerId() const = 0;
    virtual QString selectedShapeId() const = 0;
    virtual int wandTolerance() const = 0;
    virtual bool aiWand() const = 0;

    virtual void selectSlot(const QString& id) = 0;
    virtual void selectLayer(const QString& id) = 0;
    virtual void selectShape(const QString& id) = 0;
    virtual void changeSlots(const QString& imageId, const SlotListFn& change) = 0;
    virtual void changeOverlays(const QString& imageId, const LayerListFn& change) = 0;
    virtual void changeShapes(const QString& imageId, const ShapeListFn& change) = 0;
    // Removes the selected shape of the active image, else its selected layer, else its selected
    // slot, with everything the removal frees.
    virtual void deleteSelection() = 0;
    virtual void setTool(const QString& tool) = 0;
    // The label for the next single slot of the active image.
    virtual QString makeLabel() const = 0;
    // Shows the status pill with `text`, or hides it.
    virtual void setBusy(const std::optional<QString>& text) = 0;
    // Shows `text` in the status pill and hides the pill `ms` later, whatever it shows then.
    virtual void showTimedMessage(const QString& text, int ms) = 0;
};

}  // namespace tarmelo
