#pragma once

#include "core/background.h"

#include <QCoreApplication>
#include <QThreadPool>

// Waits up to `ms` for the program's background work (and anything on Qt's global pool) to end,
// then hands its finished results to their watchers on this thread. False when a pool is still
// busy: a check that something did not happen must fail rather than look before the work is done.
[[nodiscard]] inline bool settleBackground(int ms = 20000) {
    if (!tarmelo::backgroundPool()->waitForDone(ms) || !QThreadPool::globalInstance()->waitForDone(ms))
        return false;
    QCoreApplication::processEvents();
    return true;
}
