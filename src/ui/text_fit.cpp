#include "ui/text_fit.h"

#include <QStringList>

namespace tarmelo {

namespace {
const QString kEllipsis = QStringLiteral("…");
}

QString fitText(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Whole words (a bracketed part counts as one with its brackets) from the front.
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    while (words.size() > 1) {
        words.removeLast();
        QString shorter = words.join(QLatin1Char(' '));
        // A word that only opens a bracket goes too: "(Bord…" reads as a fault.
        if (shorter.count(QLatin1Char('(')) > shorter.count(QLatin1Char(')')))
            continue;
        shorter += QLatin1Char(' ') + kEllipsis;
        if (metrics.horizontalAdvance(shorter) <= width)
            return shorter;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

QString fitLabel(const QString& label, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(label) <= width)
        return label;
    const int bracket = label.indexOf(QStringLiteral(" ("));
    const QString name = bracket > 0 ? label.left(bracket) : label;
    return fitText(name, metrics, width);
}

}  // namespace tarmelo
