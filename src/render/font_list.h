#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace tarmelo {

// A family list as the font catalogue writes it ("\"Microsoft YaHei\", sans-serif") split into
// family names, quotes removed, empty entries dropped, in order.
QStringList parseFontFamilies(const QString& list);

// A font of the families in order, generic names (sans-serif, serif, monospace, …) replaced by
// the platform's real family of that kind, so the first installed family is used. Its size is
// left to the caller (the renderer draws text as outlines at fractional pixel sizes).
QFont fontFromFamilyList(const QString& list, int weight);

}  // namespace tarmelo
