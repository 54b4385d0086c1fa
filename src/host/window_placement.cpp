/*
 * Keeps the window's last placement in the per-user settings and works out where the window opens.
 * placeWindow picks the screen sharing the largest area with the stored rectangle, fits the size
 * to that screen without going below `least`, then pushes the rectangle inside that screen's
 * edges.
 */
#include "host/window_placement.h"

#include <QSettings>

#include <algorithm>

namespace tarmelo {

namespace {
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kMaximizedKey = QStringLiteral("window/maximized");
}  // namespace

std::optional<WindowPlacement> readWindowPlacement(const QSettings& settings) {
    const QRect normal = settings.value(kGeometryKey).toRect();
    // A missing key reads as a null QRect, which is not valid, so a first run yields no placement.
    if (!normal.isValid())
        return std::nullopt;
    return WindowPlacement{normal, settings.value(kMaximizedKey).toBool()};
}

void writeWindowPlacement(QSettings& settings, const WindowPlacement& placement) {
    settings.setValue(kGeometryKey, placement.normal);
    settings.setValue(kMaximizedKey, placement.maximized);
}

QRect placeWindow(const std::optional<QRect>& stored, const QList<QRect>& screens, QSize least) {
    const QRect primary = screens.value(0, QRect(QPoint(0, 0), kFirstWindowSize));
    QRect screen = primary;
    qint64 shared = 0;
    if (stored) {
        for (const QRect& s : screens) {
            const QRect common = s & *stored;
            const qint64 area = qint64(common.width()) * common.height();
            if (area > shared) {
                shared = area;
                screen = s;
            }
        }
    }
    // The size is bounded to the screen first and expanded to `least` after, so `least` wins: a
    // stored 1280 × 820 on a 1024 × 700 screen with least 1100 × 600 becomes 1024 × 700, then 1100
    // × 700.
    const QSize size = (stored ? stored->size() : kFirstWindowSize).boundedTo(screen.size()).expandedTo(least);
    QRect r(QPoint(0, 0), size);
    if (!stored || shared == 0) {
        r.moveCenter(primary.center());
        return r;
    }
    r.moveTopLeft(stored->topLeft());
    // Right and bottom first, so a window larger than its screen keeps its header and left edge.
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    return r;
}

}  // namespace tarmelo
