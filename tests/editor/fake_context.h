/*
 * Test double for EditorContext. It holds one document plus the selection, tool and wand settings
 * as public fields, which tests set directly and the overrides read back. Each override that acts
 * appends its name to calls, so tests can count calls with count(). All of them except setBusy and
 * showTimedMessage then fire the changed callback. Selecting one kind of object with a non-empty
 * id clears the other two selections. The change overrides apply their function only when the
 * image id matches the one document. The free functions build documents, slots and shapes with
 * fresh ids for the tests.
 */
#pragma once

#include "editor/editor_context.h"

#include <QStringList>

#include <functional>

namespace tarmelo {

// One document and the editor's workspace state; records what the editor calls.
class FakeContext : public EditorContext {
public:
    ImageDocument doc;
    // When false, activeImage returns null as if no picture were open, while doc and
    // effectiveSettings stay usable.
    bool hasImage = true;
    QString toolId = tools::select;
    QString slotId, layerId, shapeId;
    int tolerance = 16;
    bool ai = false;
    // Written by setBusy and also by showTimedMessage, so the latest of the two calls wins;
    // nullopt means no busy text.
    std::optional<QString> busy;
    // Every timed message with its duration in milliseconds, in call order.
    QList<std::pair<QString, int>> timed;
    QStringList calls;
    std::function<void()> changed;  // the controller's change signals

    const ImageDocument* activeImage() const override { return hasImage ? &doc : nullptr; }
    const MapSettings& effectiveSettings() const override { return doc.settings; }
    QString tool() const override { return toolId; }
    QString selectedSlotId() const override { return slotId; }
    QString selectedLayerId() const override { return layerId; }
    QString selectedShapeId() const override { return shapeId; }
    int wandTolerance() const override { return tolerance; }
    bool aiWand() const override { return ai; }

    // An empty id clears only the slot selection and leaves any layer or shape selected.
    void selectSlot(const QString& id) override {
        calls << QStringLiteral("selectSlot");
        slotId = id;
        if (!id.isEmpty())
            layerId = shapeId = QString();
        notify();
    }
    void selectLayer(const QString& id) override {
        calls << QStringLiteral("selectLayer");
        layerId = id;
        if (!id.isEmpty())
            slotId = shapeId = QString();
        notify();
    }
    void selectShape(const QString& id) override {
        calls << QStringLiteral("selectShape");
        shapeId = id;
        if (!id.isEmpty())
            slotId = layerId = QString();
        notify();
    }
    // A mismatched image id still records the call and notifies, which lets tests see a call that
    // changed nothing.
    void changeSlots(const QString& imageId, const SlotListFn& change) override {
        calls << QStringLiteral("changeSlots");
        if (imageId == doc.id)
            doc.slots = change(doc.slots);
        notify();
    }
    void changeOverlays(const QString& imageId, const LayerListFn& change) override {
        calls << QStringLiteral("changeOverlays");
        if (imageId == doc.id)
            doc.overlays = change(doc.overlays);
        notify();
    }
    void changeShapes(const QString& imageId, const ShapeListFn& change) override {
        calls << QStringLiteral("changeShapes");
        if (imageId == doc.id)
            doc.shapes = change(doc.shapes);
        notify();
    }
    // Records the call and notifies but leaves doc untouched.
    void deleteSelection() override {
        calls << QStringLiteral("deleteSelection");
        notify();
    }
    void setTool(const QString& tool) override {
        calls << QStringLiteral("setTool");
        toolId = tool;
        notify();
    }
    // The next label's number is the slot count plus one: with two slots it is built from the
    // prefix and 3. The call is not recorded.
    QString makeLabel() const override { return slotLabel(doc.settings.slotPrefix, doc.slots.size() + 1); }
    // Neither this nor showTimedMessage calls notify.
    void setBusy(const std::optional<QString>& text) override {
        calls << QStringLiteral("setBusy");
        busy = text;
    }
    void showTimedMessage(const QString& text, int ms) override {
        calls << QStringLiteral("showTimedMessage");
        busy = text;
        timed.append({text, ms});
    }

    int count(const QString& call) const { return calls.count(call); }

private:
    void notify() {
        if (changed)
            changed();
    }
};

// A document of `w` × `h` pixels with a plain grey picture.
inline ImageDocument makeDocument(int w, int h) {
    // Every call gets a new id, so two documents never share one. The bitmap matches the given
    // size.
    ImageDocument doc;
    doc.id = newId();
    doc.fileName = QStringLiteral("yard.png");
    doc.width = w;
    doc.height = h;
    doc.bitmap = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    doc.bitmap.fill(QColor(0x55, 0x5a, 0x60));
    return doc;
}

// A new id each call; the last member is left empty.
inline Slot makeSlot(const QString& label, Polygon points) {
    return Slot{newId(), label, std::move(points), std::nullopt};
}

// Style comes from defaultShapeStyle; members not set here keep their default values.
inline Shape makeShape(const QString& kind, double x, double y, double w, double h) {
    Shape s;
    s.id = newId();
    s.kind = kind;
    s.x = x;
    s.y = y;
    s.width = w;
    s.height = h;
    s.strokeColor = defaultShapeStyle.strokeColor;
    s.strokeWidth = defaultShapeStyle.strokeWidth;
    s.fillColor = defaultShapeStyle.fillColor;
    s.fillOpacity = defaultShapeStyle.fillOpacity;
    return s;
}

}  // namespace tarmelo
