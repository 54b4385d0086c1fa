#pragma once

#include "editor/pointer_tool.h"
#include "editor/recognition.h"

namespace tarmelo {

// Drags a box and, on release, asks the AI for every slot inside it, or the classic wand when AI
// is off or fails: the slots are added to the image the box was drawn on, labelled in the order
// the engine found them, none selected.
class RegionTool : public PointerTool {
public:
    RegionTool(EditorSession& session, Recognition recognition)
        : PointerTool(session), m_recognition(std::move(recognition)) {}
    void press(const PointerEvent& event) override;
    void dragMove(const PointerEvent& event) override;
    void release(const PointerEvent& event) override;
    QString hint() const override;
    void paintOverlay(QPainter& p) const override;

private:
    Recognition m_recognition;
};

}  // namespace tarmelo
