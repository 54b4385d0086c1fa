#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace tarmelo {

class ColorPair;
class LabeledSlider;
class WorkspaceController;
struct ShapePatch;

// Colours, fill and line width of the selected shape, and its delete button. Shown only while
// a shape is selected; every edit goes to the controller's patchShape.
class ShapeStylePanel : public QWidget {
    Q_OBJECT
public:
    explicit ShapeStylePanel(WorkspaceController& controller, QWidget* parent = nullptr);

    // The fill opacity "实心 (半透明)" gives a shape that has none yet.
    static constexpr double solidFillOpacity = 0.6;

private:
    void refresh();
    void patchSelected(const ShapePatch& patch);

    WorkspaceController& m_controller;
    QLabel* m_title = nullptr;
    QToolButton* m_delete = nullptr;
    ColorPair* m_stroke = nullptr;
    QWidget* m_fillColorBox = nullptr;
    ColorPair* m_fill = nullptr;
    QWidget* m_fillModeBox = nullptr;
    QPushButton* m_hollow = nullptr;
    QPushButton* m_solid = nullptr;
    LabeledSlider* m_strokeWidth = nullptr;
    LabeledSlider* m_fillOpacity = nullptr;
};

}  // namespace tarmelo
