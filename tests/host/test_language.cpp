#include "host/language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace tarmelo;

class TestLanguage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt's standard button texts are what its dialogs show; after the catalogue loads they are Chinese.
    void qtsOwnStringsAreChinese() {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        const QTemporaryDir empty;  // a packaged program's folder without the catalogue falls through to Qt's
        QVERIFY(installQtTranslations(empty.path()));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        // What the catalogue lacks: the file chooser's kind of a folder.
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
                 QStringLiteral("文件夹"));
    }
};

QTEST_MAIN(TestLanguage)
#include "test_language.moc"
