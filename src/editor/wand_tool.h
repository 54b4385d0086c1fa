#pragma once

#include "editor/pointer_tool.h"
#include "editor/recognition.h"

#include <QPointer>

#include <functional>

namespace tarmelo {

// One click, one slot: the AI outline of the slot under the click when AI is on, else (or when
// the AI fails or finds nothing) the classic wand's region. The slot goes to the image the click
// was made on, even when the answer comes after the editor has gone.
class WandTool : public PointerTool {
public:
    // `view` repaints when the request ends, if it still exists then.
    WandTool(EditorSession& session, Recognition recognition, QObject* view)
        : PointerTool(session), m_recognition(std::move(recognition)), m_view(view) {}
    void press(const PointerEvent& event) override;
    QString hint() const override;

private:
    Recognition m_recognition;
    QPointer<QObject> m_view;
};

}  // namespace tarmelo
