#pragma once

#include "editor/pointer_tool.h"

namespace tarmelo {

// Takes the object under the pointer, then moves or resizes it, one controller update per move.
class SelectTool : public PointerTool {
public:
    using PointerTool::PointerTool;
    void press(const PointerEvent& event) override;
    void hover(const PointerEvent& event) override;
    void dragMove(const PointerEvent& event) override;
    QString hint() const override;
};

}  // namespace tarmelo
