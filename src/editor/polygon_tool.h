#pragma once

#include "editor/pointer_tool.h"

namespace tarmelo {

// Outlines a slot point by point; closes near the first point, on double-click or on Enter.
// Escape and leaving the tool drop the points; the secondary click takes back the last one.
class PolygonTool : public PointerTool {
public:
    using PointerTool::PointerTool;
    void press(const PointerEvent& event) override;
    void hover(const PointerEvent& event) override;
    // The first press already placed the point; the double-click only closes.
    void doubleClick(const PointerEvent& event) override;
    void contextClick() override;
    bool key(int key) override;
    void deactivate() override { m_pending.clear(); }
    QString hint() const override;
    void paintOverlayOnTop(QPainter& p) const override;

    const Polygon& pending() const { return m_pending; }

private:
    // A slot from three or more pending points; fewer are dropped silently.
    void finish();

    Polygon m_pending;
};

}  // namespace tarmelo
