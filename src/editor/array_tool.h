#pragma once

#include "editor/pointer_tool.h"

namespace tarmelo {

// Drags the array base: one rectangle the size of a single slot, the grid's top-left cell.
class ArrayTool : public PointerTool {
public:
    using PointerTool::PointerTool;
    void press(const PointerEvent& event) override;
    void dragMove(const PointerEvent& event) override;
    void release(const PointerEvent& event) override;
    QString hint() const override;
    void paintOverlay(QPainter& p) const override;

    // Adds the whole grid as slots in one update, numbered row by row, and ends the array.
    void generate();
    void cancel();
};

}  // namespace tarmelo
