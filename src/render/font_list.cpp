#include "render/font_list.h"

#include <algorithm>
#include <optional>

namespace tarmelo {

namespace {
// CSS generic families and the kind of face each stands for.
std::optional<QFont::StyleHint> genericHint(const QString& name) {
    const QString n = name.toLower();
    if (n == QLatin1String("sans-serif") || n == QLatin1String("system-ui"))
        return QFont::SansSerif;
    if (n == QLatin1String("serif"))
        return QFont::Serif;
    if (n == QLatin1String("monospace"))
        return QFont::Monospace;
    if (n == QLatin1String("cursive"))
        return QFont::Cursive;
    if (n == QLatin1String("fantasy"))
        return QFont::Fantasy;
    return std::nullopt;
}
}  // namespace

QStringList parseFontFamilies(const QString& list) {
    QStringList families;
    for (QString part : list.split(QLatin1Char(','))) {
        part = part.trimmed();
        if (part.size() >= 2 && (part.front() == QLatin1Char('"') || part.front() == QLatin1Char('\''))
            && part.back() == part.front())
            part = part.mid(1, part.size() - 2).trimmed();
        if (!part.isEmpty())
            families.append(part);
    }
    return families;
}

QFont fontFromFamilyList(const QString& list, int weight) {
    QFont font;
    QStringList families;
    std::optional<QFont::StyleHint> firstHint;
    for (const QString& family : parseFontFamilies(list)) {
        if (const auto hint = genericHint(family)) {
            // A generic name is no installed family on most platforms; ask for the face that
            // stands for it here.
            QFont probe;
            probe.setStyleHint(*hint);
            const QString real = probe.defaultFamily();
            families.append(real.isEmpty() ? family : real);
            if (!firstHint)
                firstHint = hint;
        } else {
            families.append(family);
        }
    }
    if (families.isEmpty())
        families.append(QFont().defaultFamily());
    font.setFamilies(families);
    font.setStyleHint(firstHint.value_or(QFont::SansSerif));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    // Outlines without hinting scale exactly to fractional sizes.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}  // namespace tarmelo
