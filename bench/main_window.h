#pragma once

// The program's own main window, shown, for the benchmarks whose work passes through its panels
// and editor (offscreen, or on whatever platform the run is given).

#include "host/host_window.h"
#include "workspace/workspace_controller.h"

#include <QTest>

#include <memory>

namespace tarmelo::bench {

struct ShownWindow {
    WorkspaceController controller;
    HostWindow window{controller};

    ShownWindow() {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // The first frame's fonts and style are paid once, not inside a measurement.
        QTest::qWait(50);
    }
};

}  // namespace tarmelo::bench
