#pragma once

#include "editor/pointer_tool.h"

#include <optional>

namespace tarmelo {

// Moves the view; also serves middle-button drags in every other tool.
class PanTool : public PointerTool {
public:
    using PointerTool::PointerTool;
    void press(const PointerEvent& event) override { m_last = event.screen; }
    void dragMove(const PointerEvent& event) override;
    void release(const PointerEvent&) override { m_last.reset(); }
    QString dragKind() const override { return m_last ? QStringLiteral("pan") : QString(); }
    QString hint() const override;

private:
    std::optional<QPointF> m_last;  // screen pixels, while dragging
};

}  // namespace tarmelo
