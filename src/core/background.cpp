#include "core/background.h"

#include <QCoreApplication>
#include <QPointer>

namespace tarmelo {

QThreadPool* backgroundPool() {
    // Made on the UI thread by its first use, and owned by the application, so that its tasks
    // end while the picture plugins they use are still loaded.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("background"));
    }
    return pool;
}

}  // namespace tarmelo
