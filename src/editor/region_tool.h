#pragma once

#include "editor/pointer_tool.h"

namespace tarmelo {

// Drags the box for batch recognition. The box recognition itself is not wired in yet, so the
// release only takes the box away.
class RegionTool : public PointerTool {
public:
    using PointerTool::PointerTool;
    void press(const PointerEvent& event) override;
    void dragMove(const PointerEvent& event) override;
    QString hint() const override;
    void paintOverlay(QPainter& p) const override;
};

}  // namespace tarmelo
