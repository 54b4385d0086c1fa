// The causes of failed file operations as a user reads them, from real failures where the machine
// can produce them.
#include "core/file_error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace tarmelo;

class TestFileError : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void causes_data() {
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("cause");
#ifndef Q_OS_WIN
        // The text alone names the cause, as a service's reply carries only the text.
        QTest::newRow("denied, text") << qt_error_string(EACCES) << 0 << QStringLiteral("没有写入权限");
        QTest::newRow("not permitted, text") << qt_error_string(EPERM) << 0 << QStringLiteral("没有写入权限");
        QTest::newRow("disk full, text") << qt_error_string(ENOSPC) << 0 << QStringLiteral("磁盘空间不足");
        QTest::newRow("busy, text") << qt_error_string(ETXTBSY) << 0 << QStringLiteral("文件被占用");
        QTest::newRow("strerror text") << QString::fromLocal8Bit(std::strerror(EROFS)) << 0
                                       << QStringLiteral("磁盘是只读的");
        // The number wins over a text in another wording.
        QTest::newRow("number") << QStringLiteral("whatever the system said") << ENOSPC
                                << QStringLiteral("磁盘空间不足");
#endif
        QTest::newRow("unknown text") << QStringLiteral("磁盘已满") << 0 << QString();
        QTest::newRow("empty") << QString() << 0 << QString();
    }

    void causes() {
        QFETCH(QString, systemText);
        QFETCH(int, systemError);
        QFETCH(QString, cause);
        QCOMPARE(fileErrorCause(systemText, systemError), cause);
        const QString described = describeFileError(systemText, systemError);
        if (cause.isEmpty()) {
            QCOMPARE(described, systemText);
        } else {
            QVERIFY2(described.startsWith(cause), qPrintable(described));
            QVERIFY2(described.contains(systemText.trimmed()), qPrintable(described));
        }
    }

    // What Qt's own file classes report for real failures comes out in Chinese.
    void realFailures() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        QSaveFile missingFolder(dir.filePath(QStringLiteral("no-such-folder/map.png")));
        QVERIFY(!missingFolder.open(QIODevice::WriteOnly));
        QCOMPARE(fileErrorCause(missingFolder.errorString()), QStringLiteral("文件夹不存在"));

        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
        QFile folderInTheWay(dir.filePath(QStringLiteral("taken")));
        QVERIFY(!folderInTheWay.open(QIODevice::WriteOnly));
        QCOMPARE(fileErrorCause(folderInTheWay.errorString()), QStringLiteral("同名的文件夹已存在"));
    }
};

QTEST_GUILESS_MAIN(TestFileError)
#include "test_file_error.moc"
