#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

class QSettings;
class QWidget;

namespace tarmelo {

// Where the window was when it last closed: its normal (restored) rectangle and whether it was
// maximised. Kept in the per-user settings under "window/".
struct WindowPlacement {
    QRect normal;
    bool maximized = false;
};

inline constexpr QSize kFirstWindowSize{1280, 820};

std::optional<WindowPlacement> readWindowPlacement(const QSettings& settings);
void writeWindowPlacement(QSettings& settings, const WindowPlacement& placement);

// Where the window opens: the stored rectangle moved (and if need be shrunk, never below `least`)
// onto the screen that holds most of it, so its header is always within reach; without one, or
// when it lies on no screen any more (a monitor unplugged), 1280 × 820 centred on the first
// screen. `screens` are the screens' available areas, the primary one first.
QRect placeWindow(const std::optional<QRect>& stored, const QList<QRect>& screens, QSize least);

}  // namespace tarmelo
