#pragma once

#include "workspace/workspace_controller.h"

#include <QSignalSpy>
#include <QStringList>

// Imports `files` and waits up to `ms` for the batch to end; false when it never did.
[[nodiscard]] inline bool importAndWait(tarmelo::WorkspaceController& controller, const QStringList& files,
                                        int ms = 10000) {
    QSignalSpy finished(&controller, &tarmelo::WorkspaceController::importFinished);
    controller.importImages(files);
    return finished.wait(ms);
}
