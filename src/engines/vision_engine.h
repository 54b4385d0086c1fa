#pragma once

#include "engines/engine.h"

namespace tarmelo {

// The classical recognition engine: "detect" (yard outlines), "wand" (magic wand), "contour"
// (mask to outline) and "wand_grid" (the wand over a box's probe grid), answered one at a time on
// the engine's own thread.
class VisionEngine : public Engine {
    Q_OBJECT
public:
    using Engine::Engine;

    static inline const QString detect = QStringLiteral("detect");
    static inline const QString wand = QStringLiteral("wand");
    static inline const QString contour = QStringLiteral("contour");
    static inline const QString wandGrid = QStringLiteral("wand_grid");

protected:
    void handle(EngineMessage message) override;

private:
    bool m_ready = false;
};

}  // namespace tarmelo
