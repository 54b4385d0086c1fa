#pragma once

#include "editor/array_layout.h"
#include "editor/box.h"
#include "editor/box_drag_tool.h"

namespace tarmelo {

class ArrayDialog;

// Drags the array base: one rectangle the size of a single slot, the grid's top-left cell. The
// base outlives a change of tool: it is drawn, with its panel of parameters, until the grid is
// generated or cancelled.
class ArrayTool : public BoxDragTool {
public:
    // The panel is a child of `canvas`.
    ArrayTool(EditorSession& session, QWidget* canvas);
    ~ArrayTool() override;
    QString hint() const override;
    void paintOverlay(QPainter& p) const override;
    QWidget* panel() const override;

    const std::optional<Box>& base() const { return m_base; }
    // Kept from one array to the next.
    const ArrayParams& params() const { return m_params; }

protected:
    void dropped(Point start, Point end) override;

private:
    // Adds the whole grid as slots in one update, numbered row by row, and ends the array.
    void generate();
    void setBase(std::optional<Box> base);

    std::optional<Box> m_base;
    ArrayParams m_params;
    ArrayDialog* m_dialog = nullptr;
};

}  // namespace tarmelo
