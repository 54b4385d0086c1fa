#pragma once

#include "editor/pointer_tool.h"
#include "engines/vision_client.h"

#include <QPointer>

#include <functional>

namespace tarmelo {

// The classic magic wand request: the region of similar colour around `seed` on `picture`.
using WandSelectFn = std::function<void(const QImage& picture, Point seed, int tolerance,
                                        std::function<void(EngineReply<Polygon>)> done)>;

// One click, one slot: the region around the click becomes a slot of the image the click was
// made on, even when the answer comes after the editor has gone.
class WandTool : public PointerTool {
public:
    // `view` repaints when the request ends, if it still exists then.
    WandTool(EditorSession& session, WandSelectFn wand, QObject* view)
        : PointerTool(session), m_wand(std::move(wand)), m_view(view) {}
    void press(const PointerEvent& event) override;
    QString hint() const override;

private:
    WandSelectFn m_wand;
    QPointer<QObject> m_view;
};

}  // namespace tarmelo
