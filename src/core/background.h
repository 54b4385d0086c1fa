#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent>

#include <type_traits>

namespace tarmelo {

// The pool the program's own background work runs on (decoding, reading pixels, saving), as many
// threads as cores. Not Qt's global pool: Qt's raster engine splits large fills and conversions
// made on the UI thread into tasks on that one and waits for them, so a global pool busy with a
// batch of decodes would hold the UI thread until a decode ends. Use from the UI thread.
QThreadPool* backgroundPool();

// Runs `work` on `pool` and hands its result to `done` on `context`'s thread. `done` is not
// called once `context` is gone. (A QFutureWatcher rather than QFuture::then: with a context
// object, Qt 6.4 sometimes drops a continuation whose future finished early.)
template <typename Work, typename Done>
void runInBackground(QObject* context, QThreadPool* pool, Work&& work, Done&& done) {
    using Result = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::forward<Done>(done)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<Result>)
                             done();
                         else
                             done(watcher->result());
                     });
    watcher->setFuture(QtConcurrent::run(pool, std::forward<Work>(work)));
}

// The same on the background pool.
template <typename Work, typename Done>
void runInBackground(QObject* context, Work&& work, Done&& done) {
    runInBackground(context, backgroundPool(), std::forward<Work>(work), std::forward<Done>(done));
}

}  // namespace tarmelo
