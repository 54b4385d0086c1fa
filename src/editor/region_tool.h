#pragma once

#include "editor/box_drag_tool.h"
#include "editor/recognition.h"

namespace tarmelo {

// Drags a box and, on release, asks the AI for every slot inside it, or the classic wand when AI
// is off or fails: the slots are added to the image the box was drawn on, labelled in the order
// the engine found them, none selected.
class RegionTool : public BoxDragTool {
public:
    RegionTool(EditorSession& session, Recognition recognition)
        : BoxDragTool(session, QStringLiteral("region-select")), m_recognition(std::move(recognition)) {}
    QString hint() const override;

protected:
    void dropped(Point start, Point end) override;

private:
    Recognition m_recognition;
};

}  // namespace tarmelo
