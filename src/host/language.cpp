#include "host/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

namespace tarmelo {

namespace {
Q_LOGGING_CATEGORY(lcLanguage, "tarmelo.host.language")
}

bool installQtTranslations(const QString& besideExecutable) {
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : {besideExecutable, QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
    qCWarning(lcLanguage) << "no Chinese catalogue of Qt's strings found; Qt's own texts stay English";
    delete translator;
    return false;
}

}  // namespace tarmelo
