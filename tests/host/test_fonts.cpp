/*
 * Checks that the bundled fonts register and resolve, that bad font files are skipped with a
 * warning, and that the interface font puts Inter ahead of a Simplified Chinese face. initTestCase
 * registers the bundled set once and the later tests rely on that registration, so it must run
 * first. badFilesAreSkipped registers extra files from a directory of its own, kept as a member so
 * the files outlive the test.
 */
#include "host/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace tarmelo;

class TestFonts : public QObject {
    Q_OBJECT

    // Registered fonts keep pointing at their files, so these must outlive the test.
    QTemporaryDir dir_;

private Q_SLOTS:
    // Six fonts are expected, one for each family and weight row in resolves_data.
    void initTestCase() { QCOMPARE(registerBundledFonts(), 6); }

    void resolves_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::newRow("Oswald 500") << "Oswald" << int(QFont::Medium);
        QTest::newRow("Oswald 600") << "Oswald" << int(QFont::DemiBold);
        QTest::newRow("Oswald 700") << "Oswald" << int(QFont::Bold);
        QTest::newRow("Inter 400") << "Inter" << int(QFont::Normal);
        QTest::newRow("Inter 500") << "Inter" << int(QFont::Medium);
        QTest::newRow("Inter 600") << "Inter" << int(QFont::DemiBold);
    }
    void resolves() {
        QFETCH(QString, family);
        QFETCH(int, weight);
        QFont font(family);
        font.setWeight(QFont::Weight(weight));
        const QFontInfo info(font);
        // QFontInfo reports the face actually matched, so a fallback would show up as a different
        // family or weight.
        QCOMPARE(info.family(), family);
        QCOMPARE(int(info.weight()), weight);
        QVERIFY(!info.italic());
    }

    void badFilesAreSkipped() {
        QTemporaryDir& dir = dir_;
        QVERIFY(dir.isValid());
        QFile junk(dir.filePath(QStringLiteral("junk.ttf")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a font");
        junk.close();
        QFile empty(dir.filePath(QStringLiteral("sub/empty.otf")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(QFile::copy(QStringLiteral(":/assets/fonts/Inter_400Regular.ttf"), dir.filePath("good.ttf")));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot register font.*junk\\.ttf"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot register font.*empty\\.otf"));
        // Only good.ttf counts; the expected warning for sub/empty.otf shows that subdirectories
        // are searched too.
        QCOMPARE(registerBundledFonts(dir.path()), 1);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no bundled fonts"));
        // A directory that does not exist registers nothing and warns once.
        QCOMPARE(registerBundledFonts(dir.filePath(QStringLiteral("missing"))), 0);
    }

    void uiFontNamesSimplifiedChinese() {
        const QFont font = uiFont();
        QCOMPARE(font.families(), uiFontFamilies());
        QCOMPARE(font.families().value(0), QStringLiteral("Inter"));
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Inter"));
        // The Chinese face that follows Inter must be one the machine has under that very name.
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        // The Chinese face may sit at index 1 or 2, and the failure message lists the families the
        // machine has.
        QVERIFY2(chinese.contains(font.families().value(1)) || chinese.contains(font.families().value(2)),
                 qPrintable(chinese.join(", ")));
    }
};

QTEST_MAIN(TestFonts)
#include "test_fonts.moc"
