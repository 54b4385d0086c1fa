#pragma once

#include <QCoreApplication>
#include <QThreadPool>

// Waits up to `ms` for the work on Qt's global pool to end, then hands its finished results to
// their watchers on this thread. False when the pool is still busy: a check that something did
// not happen must fail rather than look before the work is done.
[[nodiscard]] inline bool settleBackground(int ms = 20000) {
    if (!QThreadPool::globalInstance()->waitForDone(ms))
        return false;
    QCoreApplication::processEvents();
    return true;
}
