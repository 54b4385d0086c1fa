#pragma once

#include <QString>

namespace tarmelo {

// The program speaks Simplified Chinese, and so should Qt's own strings: the file chooser, the
// colour dialog, the text fields' context menus. Loads Qt's "qtbase" catalogue for zh_CN from a
// "translations" folder beside the executable (a packaged program) or Qt's own translations folder,
// and makes zh_CN the default locale. Returns false, with a diagnostic line, when no catalogue is
// found: Qt's strings then stay English and nothing else changes.
bool installQtTranslations(const QString& besideExecutable);

}  // namespace tarmelo
