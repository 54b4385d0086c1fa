/*
 * Makes Simplified Chinese the default locale and installs Qt's "qtbase" catalogue from the first
 * of two folders that holds one. Once a catalogue has loaded, a second translator goes in after
 * it; Qt consults the translator installed last first, so CatalogueGaps answers its few
 * file-chooser strings and passes every other lookup on to the catalogue.
 */
#include "host/language.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

namespace tarmelo {

namespace {
Q_LOGGING_CATEGORY(lcLanguage, "tarmelo.host.language")

// The few strings of Qt's file chooser that its zh_CN catalogue lacks (they moved to a new
// context in Qt 6): the kind column's "Folder" and its neighbours.
class CatalogueGaps : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override {
        // Any other context gets an empty string, which lets the lookup fall through to the
        // catalogue installed before this translator.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const QHash<QByteArray, QString> kTexts{
            {"Folder", QStringLiteral("文件夹")}, {"File Folder", QStringLiteral("文件夹")},
            {"Drive", QStringLiteral("驱动器")},  {"Shortcut", QStringLiteral("快捷方式")},
            {"Alias", QStringLiteral("替身")},    {"Unknown", QStringLiteral("未知")},
        };
        return kTexts.value(QByteArray(sourceText));
    }
    // Nothing is loaded into this translator, yet it always has texts to give, so it reports
    // itself as not empty.
    bool isEmpty() const override { return false; }
};

}  // namespace

bool installQtTranslations(const QString& besideExecutable) {
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(QCoreApplication::instance());
    // The folder beside the executable is tried first, so a packaged catalogue wins over Qt's own.
    for (const QString& folder : {besideExecutable, QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            QCoreApplication::installTranslator(new CatalogueGaps(QCoreApplication::instance()));
            return true;
        }
    qCWarning(lcLanguage) << "no Chinese catalogue of Qt's strings found; Qt's own texts stay English";
    // If neither folder loads, the translator was never installed, so it is deleted here.
    delete translator;
    return false;
}

}  // namespace tarmelo
