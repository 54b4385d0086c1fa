/*
 * Turns the first label of a batch into `count` labels, continuing its trailing number, or
 * numbering from 1 after the whole label when it has none.
 */
#include "editor/batch_labels.h"

namespace tarmelo {

QStringList batchLabels(const QString& first, int count) {
    qsizetype end = first.size();
    while (end > 0 && first[end - 1].isSpace())
        --end;
    qsizetype start = end;
    while (start > 0 && first[start - 1] >= QLatin1Char('0') && first[start - 1] <= QLatin1Char('9'))
        --start;

    QString prefix = first + QLatin1Char(' ');
    qlonglong number = 1;
    bool ok = false;
    // E.g. "SOLT 5 ": trailing space skipped, "5" parsed, so prefix "SOLT " gives SOLT 5, SOLT 6,
    // …; trailing spaces are dropped.
    const qlonglong parsed = start < end ? first.mid(start, end - start).toLongLong(&ok) : 0;
    if (ok) {  // a run too long for a number counts as text
        prefix = first.left(start);
        number = parsed;
    }

    QStringList labels;
    labels.reserve(count);
    for (int i = 0; i < count; ++i)
        labels.append(prefix + QString::number(number + i));
    return labels;
}

}  // namespace tarmelo
