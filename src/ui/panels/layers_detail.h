#pragma once

#include "model/document.h"

#include <QWidget>

class QLineEdit;

namespace tarmelo {

class ColorPair;
class LabeledSlider;

// The selected layer's settings: opacity, outline width and colour, position and size. Every
// change the user makes is sent as the one field (or pair of fields) it edits.
class LayersDetail : public QWidget {
    Q_OBJECT
public:
    enum Field { X, Y, Width, Height };

    explicit LayersDetail(QWidget* parent = nullptr);

    // Shows `layer` without sending anything. A number field being typed in keeps its text.
    void showLayer(const Layer& layer);

    LabeledSlider* opacitySlider() const { return m_opacity; }
    LabeledSlider* outlineSlider() const { return m_outline; }
    ColorPair* outlineColor() const { return m_color; }
    QWidget* outlineColorRow() const { return m_colorRow; }
    QLineEdit* field(Field which) const { return m_fields[which]; }

Q_SIGNALS:
    void edited(const tarmelo::LayerPatch& patch);

private:
    void sendField(Field which, const QString& text);
    void showFields();
    double storedValue(Field which) const;

    Layer m_layer;
    LabeledSlider* m_opacity = nullptr;
    LabeledSlider* m_outline = nullptr;
    ColorPair* m_color = nullptr;
    QWidget* m_colorRow = nullptr;
    QLineEdit* m_fields[4] = {};
};

}  // namespace tarmelo
