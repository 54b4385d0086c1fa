#pragma once

#include <QString>
#include <QStringList>

namespace tarmelo {

// Labels for `count` slots added at once, continuing from `first` (one label from makeLabel):
// "SOLT 5" gives SOLT 5, SOLT 6, …; a label without trailing digits gets " 1", " 2", … appended.
QStringList batchLabels(const QString& first, int count);

}  // namespace tarmelo
