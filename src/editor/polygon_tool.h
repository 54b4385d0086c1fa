#pragma once

#include "editor/pointer_tool.h"

namespace tarmelo {

// Outlines a slot point by point; closes near the first point, on double-click or on Enter.
class PolygonTool : public PointerTool {
public:
    using PointerTool::PointerTool;
    void press(const PointerEvent& event) override;
    void hover(const PointerEvent& event) override;
    // The first press already placed the point; the double-click only closes.
    void doubleClick(const PointerEvent& event) override;
    QString hint() const override;
    void paintOverlayOnTop(QPainter& p) const override;

    // A slot from three or more pending points; fewer are dropped silently.
    void finish();
    // The secondary click: takes back the last point.
    void removeLastPoint();
};

}  // namespace tarmelo
