#pragma once

#include "editor/pointer_tool.h"

namespace tarmelo {

// Moves the view; also serves middle-button drags in every other tool.
class PanTool : public PointerTool {
public:
    using PointerTool::PointerTool;
    void press(const PointerEvent& event) override;
    void dragMove(const PointerEvent& event) override;
    QString hint() const override;
};

}  // namespace tarmelo
