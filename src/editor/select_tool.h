#pragma once

#include "editor/pointer_tool.h"
#include "editor/select_drag.h"

#include <optional>

namespace tarmelo {

// Takes the object under the pointer, then moves or resizes it, one controller update per move.
class SelectTool : public PointerTool {
public:
    using PointerTool::PointerTool;
    void press(const PointerEvent& event) override;
    void hover(const PointerEvent& event) override;
    void dragMove(const PointerEvent& event) override;
    void release(const PointerEvent&) override { m_drag.reset(); }
    QString dragKind() const override { return m_drag ? tarmelo::dragKind(*m_drag) : QString(); }
    QString hint() const override;

private:
    std::optional<SelectDrag> m_drag;
};

}  // namespace tarmelo
