// Unsaved work survives a killed program and a closed window: the next start offers it once and
// restores it exactly. The killed program is this test itself, started again as a child.
#include "host/host_services.h"
#include "host/host_window.h"
#include "host/recovery_dialog.h"
#include "host/update_check.h"
#include "host/update_dialog.h"
#include "support/imports.h"
#include "support/picture_files.h"
#include "test_update_servers.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <cstdio>

using namespace tarmelo;

namespace {

const QString kChildArgument = QStringLiteral("--edit-until-killed");

QList<Slot> knownSlots() {
    return {Slot{QStringLiteral("slot-a"), QStringLiteral("SOLT 1"), {{10, 10}, {50, 10.5}, {50, 40}}, {}},
            Slot{QStringLiteral("slot-b"), QStringLiteral("SOLT 2"), {{60, 10}, {90, 10}, {90, 40.25}}, Point{2, -3}}};
}

const QString kEventName = QStringLiteral("未保存的车队");

// The child: the real window with autosave every 100 ms; it imports, edits, says when the edits
// are in the recovery file, and then waits to be killed.
int editUntilKilled(const QString& recovery, const QString& picture) {
    WorkspaceController controller;
    controller.project().setRecoveryFile(recovery);
    controller.project().setAutosaveInterval(100);
    HostWindow window(controller);
    window.show();
    QObject::connect(&controller, &WorkspaceController::importFinished, [&] {
        controller.changeSlots(controller.activeId(), [](const QList<Slot>&) { return knownSlots(); });
        MapSettingsPatch patch;
        patch.activityName = kEventName;
        controller.updateSettings(patch);
        QObject::connect(&controller.project(), &ProjectKeeper::recoveryWritten, [] {
            std::fputs("written\n", stdout);
            std::fflush(stdout);
        });
    });
    controller.importImages({picture});
    return QApplication::exec();
}

}  // namespace

class TestRecovery : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString picture() const {
        return writePicture(QDir(m_dir.path()), QStringLiteral("yard.png"), 120, 80, QColor(20, 140, 60));
    }

    // The question the window asks at start, if it asks.
    static RecoveryDialog* question(HostWindow& window) {
        RecoveryDialog* box = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                box = window.findChild<RecoveryDialog*>(QStringLiteral("recoveryQuestion"));
                return box && box->isVisible();
            },
            5000);
        return shown ? box : nullptr;
    }

    static void answer(RecoveryDialog* box, const QString& text) {
        for (QPushButton* button : {box->restoreButton(), box->discardButton()})
            if (button->text() == text)
                return QTest::mouseClick(button, Qt::LeftButton);
        QTest::qFail(qPrintable(QStringLiteral("no button ") + text), __FILE__, __LINE__);
    }

private Q_SLOTS:
    void questionSaysWhatAndWhen_data() {
        QTest::addColumn<int>("images");  // -1: not known
        QTest::addColumn<QDateTime>("saved");
        QTest::addColumn<QString>("question");
        const QDateTime afternoon(QDate(2026, 12, 15), QTime(17, 20, 41));
        QTest::newRow("both") << 3 << afternoon
                              << QStringLiteral("恢复上次未保存的工作？（3 张图片，12 月 15 日 17:20）");
        QTest::newRow("last year") << 1 << QDateTime(QDate(2025, 1, 2), QTime(8, 5))
                                   << QStringLiteral("恢复上次未保存的工作？（1 张图片，2025 年 1 月 2 日 08:05）");
        QTest::newRow("count unknown") << -1 << afternoon
                                       << QStringLiteral("恢复上次未保存的工作？（12 月 15 日 17:20）");
        QTest::newRow("nothing known") << -1 << QDateTime() << QStringLiteral("恢复上次未保存的工作？");
    }
    void questionSaysWhatAndWhen() {
        QFETCH(int, images);
        QFETCH(QDateTime, saved);
        QFETCH(QString, question);
        QCOMPARE(RecoveryDialog::questionFor(images < 0 ? std::nullopt : std::optional<int>(images), saved,
                                             QDate(2026, 12, 15)),
                 question);
    }

    void killedProgramLeavesWorkThatIsRestoredOnce() {
        const QString recovery = m_dir.filePath(QStringLiteral("data/recovery/unsaved.tarmelo"));
        const QString file = picture();
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {kChildArgument, recovery, file});
        QVERIFY(child.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                child.waitForReadyRead(100);
                return child.canReadLine() && child.readLine().startsWith("written");
            },
            30000));
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFile::exists(recovery));

        WorkspaceController controller;
        controller.project().setRecoveryFile(recovery);
        HostWindow window(controller);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.offerRecovery();
        RecoveryDialog* box = question(window);
        QVERIFY(box);
        // It says what would come back and from when.
        QCOMPARE(box->question(), RecoveryDialog::questionFor(1, QFileInfo(recovery).lastModified()));
        QVERIFY2(box->question().startsWith(QStringLiteral("恢复上次未保存的工作？（1 张图片，")),
                 qPrintable(box->question()));
        QSignalSpy restored(&controller.project(), &ProjectKeeper::recoveryRestored);
        answer(box, QStringLiteral("恢复"));
        QVERIFY(restored.wait(20000));

        QCOMPARE(controller.images().size(), 1);
        const ImageDocument& doc = *controller.activeImage();
        QCOMPARE(doc.fileName, QStringLiteral("yard.png"));
        QVERIFY(doc.slots == knownSlots());
        QCOMPARE(doc.settings.activityName, kEventName);
        QCOMPARE(controller.effectiveSettings().activityName, kEventName);
        QCOMPARE(doc.bitmap.convertToFormat(QImage::Format_RGB32), QImage(file).convertToFormat(QImage::Format_RGB32));
        QVERIFY(controller.project().isModified());  // restored, still unsaved
        QCOMPARE(controller.undoStack()->undoText(), QStringLiteral("恢复未保存的工作"));

        // Offered once: the window does not ask again.
        window.offerRecovery();
        QTest::qWait(0);
        QCOMPARE(window.findChildren<RecoveryDialog*>(QStringLiteral("recoveryQuestion")).size(), 0);
    }

    // Closing is immediate and keeps unsaved work; declined at the next start, it is gone.
    void closingKeepsWorkAndDecliningForgetsIt() {
        const QString recovery = m_dir.filePath(QStringLiteral("close/unsaved.tarmelo"));
        {
            WorkspaceController controller;
            controller.project().setRecoveryFile(recovery);
            HostWindow window(controller);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(importAndWait(controller, {picture()}));
            QVERIFY(window.close());
            QVERIFY(!window.isVisible());
            QVERIFY(QFile::exists(recovery));
        }
        {
            WorkspaceController controller;
            controller.project().setRecoveryFile(recovery);
            HostWindow window(controller);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.offerRecovery();
            RecoveryDialog* box = question(window);
            QVERIFY(box);
            answer(box, QStringLiteral("放弃"));
            QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(recovery); }, 10000));
            QVERIFY(controller.images().isEmpty());
            // Nothing unsaved at close: nothing is kept.
            QVERIFY(window.close());
            QVERIFY(!QFile::exists(recovery));
        }
        WorkspaceController controller;
        controller.project().setRecoveryFile(recovery);
        QVERIFY(!controller.project().hasRecovery());
    }

    // At start the recovery question comes first; an update offer that arrives meanwhile waits for
    // its answer instead of covering it.
    void theRecoveryQuestionComesBeforeTheUpdateOffer() {
        const QString recovery = m_dir.filePath(QStringLiteral("order/unsaved.tarmelo"));
        {
            WorkspaceController controller;
            controller.project().setRecoveryFile(recovery);
            QVERIFY(importAndWait(controller, {picture()}));
            controller.project().keepForRecovery();
            QVERIFY(QFile::exists(recovery));
        }
        testing::TestServer server([](QTcpSocket* socket, const QByteArray&) {
            socket->write(testing::httpAnswer(200, "OK", "{\"latest_version\":\"9.0.0\"}"));
        });
        QTemporaryDir settingsDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings().setValue(QStringLiteral("api_base_url"), server.base("http"));

        HostServices services;
        WorkspaceController controller;
        controller.project().setRecoveryFile(recovery);
        HostWindow window(controller);
        window.offerUpdates(services);
        QSignalSpy checked(window.updateCheck(), &UpdateCheck::finished);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(checked.wait(20000));
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(!window.updateDialog()->isVisible());
        window.offerRecovery();
        RecoveryDialog* box = question(window);
        QVERIFY(box);
        QTest::qWait(50);
        QVERIFY(!window.updateDialog()->isVisible());
        answer(box, QStringLiteral("放弃"));
        QTRY_VERIFY(window.updateDialog()->isVisible());
        QSettings().clear();
    }

    // A normal save removes the recovery file; so does an empty queue.
    void saveAndEmptyQueueRemoveTheRecoveryFile() {
        const QString recovery = m_dir.filePath(QStringLiteral("save/unsaved.tarmelo"));
        WorkspaceController controller;
        controller.project().setRecoveryFile(recovery);
        controller.project().setAutosaveInterval(50);
        QSignalSpy written(&controller.project(), &ProjectKeeper::recoveryWritten);
        QVERIFY(importAndWait(controller, {picture()}));
        QVERIFY(written.wait(10000));
        QVERIFY(QFile::exists(recovery));

        QSignalSpy saved(&controller.project(), &ProjectKeeper::saved);
        controller.project().saveAs(m_dir.filePath(QStringLiteral("saved.tarmelo")));
        QVERIFY(saved.wait(20000));
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(recovery); }, 10000));

        controller.changeSlots(controller.activeId(), [](const QList<Slot>&) { return knownSlots(); });
        QVERIFY(written.wait(10000));
        QVERIFY(QFile::exists(recovery));
        controller.removeImage(controller.activeId());
        QVERIFY(controller.project().isModified());
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(recovery); }, 10000));
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc == 4 && QString::fromLocal8Bit(argv[1]) == kChildArgument)
        return editUntilKilled(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_recovery.moc"
