#pragma once

class QApplication;

namespace tarmelo {

// The side columns scroll under the wheel. A drop-down, slider or number field passing under the
// pointer would otherwise take the turn and change its value: while such a control has no keyboard
// focus, the wheel scrolls the area around it instead. Once clicked (focused), it takes the wheel
// as usual. Installed once for the whole program; a second call does nothing.
void installWheelGuard(QApplication& app);

}  // namespace tarmelo
