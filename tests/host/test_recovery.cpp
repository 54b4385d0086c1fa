// Unsaved work survives a killed program and a closed window: the next start offers it once and
// restores it exactly, and never offers the work of a copy still running. The other copies are
// this test itself, started again as children.
#include "host/host_services.h"
#include "host/host_window.h"
#include "host/question_dialog.h"
#include "host/recovery_dialog.h"
#include "host/update_check.h"
#include "host/update_dialog.h"
#include "project/recovery_folder.h"
#include "support/imports.h"
#include "support/picture_files.h"
#include "test_update_servers.h"
#include "ui/status_pill.h"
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

// Marker that main() looks for in argv[1]. Child::start passes it with the folder and the picture,
// so the relaunched test binary runs editUntilKilled instead of the tests.
const QString kChildArgument = QStringLiteral("--edit-until-killed");

// The slots each child writes and each restore is compared against. Coordinates such as 10.5 and
// 40.25, and the second slot's non-empty last field Point{2, -3}, mean the equality check also
// covers fractional values and that field, not only the count.
QList<Slot> knownSlots() {
    return {Slot{QStringLiteral("slot-a"), QStringLiteral("SOLT 1"), {{10, 10}, {50, 10.5}, {50, 40}}, {}},
            Slot{QStringLiteral("slot-b"), QStringLiteral("SOLT 2"), {{60, 10}, {90, 10}, {90, 40.25}}, Point{2, -3}}};
}

// Activity name set by the child and compared after restore. It is not ASCII, so the round trip
// through the recovery file must keep its characters as they are.
const QString kEventName = QStringLiteral("未保存的车队");

// The child: the real window with autosave every 100 ms; it imports, edits, says when the edits
// are in its recovery file, and then waits to be killed.
int editUntilKilled(const QString& folder, const QString& picture) {
    // Declared before the window, which takes it by reference, so the window is destroyed first.
    WorkspaceController controller;
    HostWindow window(controller);
    // Set before show and before the import, so every autosave of this child lands in the folder
    // the parent test inspects.
    window.project().setRecoveryFolder(folder);
    window.project().setAutosaveInterval(100);
    window.show();
    // The edits wait for importFinished because changeSlots acts on controller.activeId(), which
    // names an image only once the import is in.
    QObject::connect(&controller, &WorkspaceController::importFinished, [&] {
        controller.changeSlots(controller.activeId(), [](const QList<Slot>&) { return knownSlots(); });
        MapSettingsPatch patch;
        patch.activityName = kEventName;
        controller.updateSettings(patch);
        // Connected only after the edits are issued, so each reported write comes after them.
        // Every later autosave prints another line, and Child::start keeps the last path it has
        // read.
        QObject::connect(&window.project(), &ProjectKeeper::recoveryWritten, [&] {
            // One line per write: "written " followed by the recovery file path. The fflush sends
            // it through the pipe at once rather than when the stdout buffer fills, since the
            // parent polls for it.
            std::fputs(qPrintable(QStringLiteral("written %1\n").arg(window.project().recoveryFile())), stdout);
            std::fflush(stdout);
        });
    });
    // Starts the import, then stays in the event loop, autosaving every 100 ms, until the parent
    // kills the process.
    controller.importImages({picture});
    return QApplication::exec();
}

// A copy of the program in a child process, editing until it is killed.
struct Child {
    // This same test binary, run as a child. ForwardedErrorChannel passes the child's stderr to
    // this test's stderr, while stdout stays readable here for the "written" lines.
    QProcess process;
    // Path from the child's latest "written" line; empty until the first one arrives.
    QString recoveryFile;

    // True once the child has started within 10 s and reported at least one recovery write within
    // 30 s; false on either timeout.
    bool start(const QString& folder, const QString& picture) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {kChildArgument, folder, picture});
        if (!process.waitForStarted(10000))
            return false;
        return QTest::qWaitFor(
            [&] {
                // Blocks up to 100 ms for output, so the predicate polls instead of spinning;
                // qWaitFor processes events between calls.
                process.waitForReadyRead(100);
                while (process.canReadLine()) {
                    const QString line = QString::fromLocal8Bit(process.readLine()).trimmed();
                    // mid(8) drops the eight-character "written " prefix, so "written
                    // /tmp/x/a.tarmelo" gives "/tmp/x/a.tarmelo".
                    if (line.startsWith(QLatin1String("written ")))
                        recoveryFile = line.mid(8);
                }
                return !recoveryFile.isEmpty();
            },
            30000);
    }
    bool kill() {
        // On Unix this is SIGKILL, so the child cannot remove its recovery file. The CrashExit
        // check confirms it died that way rather than exiting by itself.
        process.kill();
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::CrashExit;
    }
    // Kills a child left running when a test returns early, so no copy keeps holding its recovery
    // file into later tests.
    ~Child() {
        if (process.state() != QProcess::NotRunning)
            kill();
    }
};

// Absolute paths of the *.tarmelo files directly inside folder; empty for a missing or empty
// folder.
QStringList recoveryFiles(const QString& folder) {
    QStringList files;
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.tarmelo")}, QDir::Files))
        files << info.absoluteFilePath();
    return files;
}

}  // namespace

// One temporary directory serves the whole run. Each test uses its own subfolder (data/recovery,
// shared, several, close, order, save), so their recovery files do not mix.
class TestRecovery : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes a 120×80 single-colour picture as yard.png, replacing the previous one, and returns
    // its path. Callers import it before the next call overwrites it.
    QString picture(const QColor& color = QColor(20, 140, 60)) const {
        return writePicture(QDir(m_dir.path()), QStringLiteral("yard.png"), 120, 80, color);
    }

    // The question the window asks at start, if it asks.
    static RecoveryDialog* question(HostWindow& window) {
        // Reset on every poll and set to the last visible match, so a hidden dialog with the same
        // object name is passed over. Returns null if none is visible within 5 s.
        RecoveryDialog* box = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                box = nullptr;
                for (RecoveryDialog* candidate :
                     window.findChildren<RecoveryDialog*>(QStringLiteral("recoveryQuestion")))
                    if (candidate->isVisible())
                        box = candidate;
                return box != nullptr;
            },
            5000);
        return shown ? box : nullptr;
    }

    static void answer(QuestionDialog* box, const QString& text) {
        // A missing button records a failure at this point through qFail and returns without
        // clicking; the calling test then goes on and fails on its next check.
        QPushButton* button = box->button(text);
        if (!button)
            return QTest::qFail(qPrintable(QStringLiteral("no button ") + text), __FILE__, __LINE__);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Leaves unsaved work behind in `folder` as a copy that ended with it: a controller that
    // imports `file`, keeps its work and goes.
    static QString leaveWork(const QString& folder, const QString& file) {
        // A keeper with no window. keepForRecovery stores the work as a closing copy would. The
        // function returns an empty path if the import or the keep fails, and the file outlives
        // these objects, which is what later starts are offered.
        WorkspaceController controller;
        ProjectKeeper project(controller);
        project.setRecoveryFolder(folder);
        if (!importAndWait(controller, {file}) || !project.keepForRecovery())
            return {};
        return project.recoveryFile();
    }

private Q_SLOTS:
    void questionSaysWhatAndWhen_data() {
        // -1 is turned into std::nullopt by the test function, meaning the image count is not
        // known.
        QTest::addColumn<int>("images");  // -1: not known
        QTest::addColumn<QDateTime>("saved");
        QTest::addColumn<QString>("question");
        // Same day as the fixed "today" passed below, so the expected text for this row has no
        // year. The 2025 row carries one, and a null QDateTime drops the date part entirely.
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
        // An explicit today makes the expected texts independent of the clock; the restore test
        // calls the overload without it.
        QCOMPARE(RecoveryDialog::questionFor(images < 0 ? std::nullopt : std::optional<int>(images), saved,
                                             QDate(2026, 12, 15)),
                 question);
    }

    // Two copies run on one folder: neither is offered the other's live work, and the work of
    // the one killed is offered to the next start, exactly as it was, once.
    void onlyWorkOfCopiesNoLongerRunningIsOffered() {
        const QString folder = m_dir.filePath(QStringLiteral("data/recovery"));
        const QString file = picture();
        Child killed, alive;
        QVERIFY(killed.start(folder, file));
        QVERIFY(alive.start(folder, file));
        // Two copies on one folder must each get a file of their own.
        QVERIFY(killed.recoveryFile != alive.recoveryFile);
        QCOMPARE(QFileInfo(killed.recoveryFile).absolutePath(), QDir(folder).absolutePath());
        {
            // Both are running: nothing is offered, and nothing of theirs is touched.
            WorkspaceController controller;
            // A third keeper looks while both children run: it must be offered nothing, and the
            // killed child's file must still be held afterwards, so looking did not take it over.
            ProjectKeeper project(controller);
            project.setRecoveryFolder(folder);
            QVERIFY(project.leftRecoveries().isEmpty());
            QVERIFY(RecoveryFolder::isHeld(killed.recoveryFile));
        }
        // After SIGKILL the file stays, but the hold ends with the process, so this file is now
        // offerable.
        QVERIFY(killed.kill());
        QVERIFY(QFile::exists(killed.recoveryFile));
        QVERIFY(!RecoveryFolder::isHeld(killed.recoveryFile));

        WorkspaceController controller;
        HostWindow window(controller);
        window.project().setRecoveryFolder(folder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Asked only after the window is exposed; question() then polls for the dialog.
        window.offerRecovery();
        RecoveryDialog* box = question(window);
        QVERIFY(box);
        // It says what would come back and from when.
        QCOMPARE(box->question(), RecoveryDialog::questionFor(1, QFileInfo(killed.recoveryFile).lastModified()));
        QVERIFY2(box->question().startsWith(QStringLiteral("恢复上次未保存的工作？（1 张图片，")),
                 qPrintable(box->question()));
        // An empty detail here means a single offered file, since the live copy's file is left
        // out.
        QVERIFY(box->detail().isEmpty());  // one piece of work: no count
        QSignalSpy restored(&window.project(), &ProjectKeeper::recoveryRestored);
        answer(box, QStringLiteral("恢复"));
        QVERIFY(restored.wait(20000));

        QCOMPARE(controller.images().size(), 1);
        const ImageDocument& doc = *controller.activeImage();
        QCOMPARE(doc.fileName, QStringLiteral("yard.png"));
        QVERIFY(doc.slots == knownSlots());
        QCOMPARE(doc.settings.activityName, kEventName);
        // Both sides are converted to RGB32, so a format difference from loading does not fail the
        // pixel comparison.
        QCOMPARE(doc.bitmap.convertToFormat(QImage::Format_RGB32), QImage(file).convertToFormat(QImage::Format_RGB32));
        QVERIFY(window.project().isModified());  // restored, still unsaved
        // The restore is one undo step with its own text.
        QCOMPARE(controller.undoStack()->undoText(), QStringLiteral("恢复未保存的工作"));

        // The restored file stays until this copy keeps the work itself; then it goes, and the
        // live copy's file is still there.
        QVERIFY(QFile::exists(killed.recoveryFile));
        // Writing this window's own recovery file is what removes the restored one; the live
        // copy's file and process are left alone.
        QVERIFY(window.project().keepForRecovery());
        QVERIFY(!QFile::exists(killed.recoveryFile));
        QVERIFY(QFile::exists(window.project().recoveryFile()));
        QVERIFY(QFile::exists(alive.recoveryFile));
        QVERIFY(alive.process.state() == QProcess::Running);

        // Offered once: the window does not ask again.
        window.offerRecovery();
        // Processes pending events once, so a second dialog queued by offerRecovery would exist
        // before the count.
        QTest::qWait(0);
        QCOMPARE(window.findChildren<RecoveryDialog*>(QStringLiteral("recoveryQuestion")).size(), 0);
    }

    // Autosave ticks of a copy with nothing unsaved remove its own file only.
    void autosaveOfOneCopyLeavesTheOthersFileAlone() {
        const QString folder = m_dir.filePath(QStringLiteral("shared"));
        WorkspaceController busy, idle;
        ProjectKeeper busyProject(busy), idleProject(idle);
        busyProject.setRecoveryFolder(folder);
        idleProject.setRecoveryFolder(folder);
        // The idle keeper ticks three times as often and has nothing unsaved, so each of its ticks
        // removes only a file of its own, and it has none.
        busyProject.setAutosaveInterval(30);
        idleProject.setAutosaveInterval(10);
        QSignalSpy written(&busyProject, &ProjectKeeper::recoveryWritten);
        QVERIFY(importAndWait(busy, {picture()}));
        QVERIFY(written.wait(10000));
        const QString file = busyProject.recoveryFile();
        // About twenty idle ticks pass while the busy file must survive.
        QTest::qWait(200);  // many ticks of the idle one
        QVERIFY(QFile::exists(file));
        // The busy file is held by a live keeper in this process, so it is not offered.
        QVERIFY(idleProject.leftRecoveries().isEmpty());
        QVERIFY(idleProject.keepForRecovery());
        QVERIFY(QFile::exists(file));
    }

    // Several pieces of left work are offered one after the other, newest first; each restored
    // one joins the queue behind the ones before.
    void everyLeftFileIsOfferedNewestFirst() {
        const QString folder = m_dir.filePath(QStringLiteral("several"));
        const QString older = leaveWork(folder, picture(Qt::red));
        const QString newer = leaveWork(folder, picture(Qt::blue));
        QVERIFY(!older.isEmpty() && !newer.isEmpty() && older != newer);
        // Both files were written moments apart. Backdating one by an hour makes the order by
        // modification time certain, so the blue, newer one must come first.
        QFile(older).setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);

        WorkspaceController controller;
        HostWindow window(controller);
        window.project().setRecoveryFolder(folder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.offerRecovery();
        RecoveryDialog* first = question(window);
        QVERIFY(first);
        QVERIFY2(first->detail().startsWith(QStringLiteral("第 1 份，共 2 份")), qPrintable(first->detail()));
        QSignalSpy restored(&window.project(), &ProjectKeeper::recoveryRestored);
        answer(first, QStringLiteral("恢复"));
        QVERIFY(restored.wait(20000));
        QCOMPARE(controller.images().size(), 1);
        // The pixel colour tells which of the two pictures came back.
        QCOMPARE(controller.images()[0].bitmap.pixelColor(1, 1), QColor(Qt::blue));

        RecoveryDialog* second = question(window);
        QVERIFY(second && second != first);
        QVERIFY2(second->detail().startsWith(QStringLiteral("第 2 份，共 2 份")), qPrintable(second->detail()));
        answer(second, QStringLiteral("恢复"));
        QVERIFY(restored.wait(20000));
        // The second restore is added behind the first image, not in its place. One undo removes
        // only it, so each restore is its own step.
        QCOMPARE(controller.images().size(), 2);
        QCOMPARE(controller.images()[1].bitmap.pixelColor(1, 1), QColor(Qt::red));
        controller.undo();
        QCOMPARE(controller.images().size(), 1);
    }

    // Closing keeps unsaved work; declined at the next start, it is gone.
    void closingKeepsWorkAndDecliningForgetsIt() {
        const QString folder = m_dir.filePath(QStringLiteral("close"));
        QString kept;
        {
            WorkspaceController controller;
            HostWindow window(controller);
            window.project().setRecoveryFolder(folder);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(importAndWait(controller, {picture()}));
            // Close succeeds with unsaved work because the work can be kept in the folder.
            QVERIFY(window.close());
            QVERIFY(!window.isVisible());
            kept = window.project().recoveryFile();
            QVERIFY(QFile::exists(kept));
        }
        {
            WorkspaceController controller;
            HostWindow window(controller);
            window.project().setRecoveryFolder(folder);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.offerRecovery();
            RecoveryDialog* box = question(window);
            QVERIFY(box);
            answer(box, QStringLiteral("放弃"));
            // Polled because the file may be deleted after the click has returned.
            QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(kept); }, 10000));
            QVERIFY(controller.images().isEmpty());
            // Nothing unsaved at close: nothing is kept.
            QVERIFY(window.close());
        }
        // With nothing unsaved at the second close, nothing is written, so the folder ends empty.
        QCOMPARE(recoveryFiles(folder), QStringList());
        WorkspaceController controller;
        ProjectKeeper project(controller);
        project.setRecoveryFolder(folder);
        QVERIFY(!project.hasRecovery());
    }

    // At start the recovery question comes first; an update offer that arrives meanwhile waits for
    // its answer instead of covering it.
    void theRecoveryQuestionComesBeforeTheUpdateOffer() {
        const QString folder = m_dir.filePath(QStringLiteral("order"));
        {
            WorkspaceController controller;
            ProjectKeeper project(controller);
            project.setRecoveryFolder(folder);
            QVERIFY(importAndWait(controller, {picture()}));
            QVERIFY(project.keepForRecovery());
            QVERIFY(QFile::exists(project.recoveryFile()));
        }
        // Answers every request with a latest_version of 9.0.0, which the window then offers as an
        // update.
        testing::TestServer server([](QTcpSocket* socket, const QByteArray&) {
            socket->write(testing::httpAnswer(200, "OK", "{\"latest_version\":\"9.0.0\"}"));
        });
        QTemporaryDir settingsDir;
        // Points the user-scope settings at a temporary folder so api_base_url does not change
        // real settings; they are cleared at the end.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings().setValue(QStringLiteral("api_base_url"), server.base("http"));

        HostServices services;
        WorkspaceController controller;
        HostWindow window(controller);
        window.project().setRecoveryFolder(folder);
        // Set up before show, so the check runs as the window opens.
        window.offerUpdates(services);
        QSignalSpy checked(window.updateCheck(), &UpdateCheck::finished);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(checked.wait(20000));
        QCOMPARE(server.requests().size(), 1);
        // The check has finished, yet its dialog is still hidden even before offerRecovery is
        // called.
        QVERIFY(!window.updateDialog()->isVisible());
        window.offerRecovery();
        RecoveryDialog* box = question(window);
        QVERIFY(box);
        // 50 ms with the question up; the update dialog must still not appear.
        QTest::qWait(50);
        QVERIFY(!window.updateDialog()->isVisible());
        answer(box, QStringLiteral("放弃"));
        // Retried because the update dialog may be shown on a later event than the click.
        QTRY_VERIFY(window.updateDialog()->isVisible());
        QSettings().clear();
    }

    // A normal save removes the recovery file; so does an empty queue.
    void saveAndEmptyQueueRemoveTheRecoveryFile() {
        WorkspaceController controller;
        ProjectKeeper project(controller);
        project.setRecoveryFolder(m_dir.filePath(QStringLiteral("save")));
        // 50 ms autosave, so a write follows each change quickly.
        project.setAutosaveInterval(50);
        QSignalSpy written(&project, &ProjectKeeper::recoveryWritten);
        QVERIFY(importAndWait(controller, {picture()}));
        QVERIFY(written.wait(10000));
        const QString recovery = project.recoveryFile();
        QVERIFY(QFile::exists(recovery));

        QSignalSpy saved(&project, &ProjectKeeper::saved);
        project.saveAs(m_dir.filePath(QStringLiteral("saved.tarmelo")));
        QVERIFY(saved.wait(20000));
        // After a normal save the recovery file goes, possibly after the saved signal, hence the
        // poll.
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(recovery); }, 10000));

        controller.changeSlots(controller.activeId(), [](const QList<Slot>&) { return knownSlots(); });
        QVERIFY(written.wait(10000));
        // Editing again writes the same path, so the keeper keeps one recovery file across the
        // save.
        QVERIFY(QFile::exists(recovery));
        // Removing the last image leaves the project modified with an empty queue, and the
        // recovery file is removed rather than rewritten.
        controller.removeImage(controller.activeId());
        QVERIFY(project.isModified());
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(recovery); }, 10000));
    }

    // A folder that cannot be written (here a file stands where it should be, which stops root
    // too): the pill says so, and closing asks; one try on close, one warning.
    void unwritableFolderIsToldAndClosingAsks() {
        // A plain file named blocked, so the folder under it cannot be created.
        QFile blocker(m_dir.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        WorkspaceController controller;
        HostWindow window(controller);
        window.project().setRecoveryFolder(blocker.fileName() + QStringLiteral("/recovery"));
        window.project().setAutosaveInterval(30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy failed(&window.project(), &ProjectKeeper::recoveryFailed);
        QVERIFY(importAndWait(controller, {picture()}));
        // Autosave reports the failure with a message that the pill shows as it is.
        QVERIFY(failed.wait(10000));

        const QString message = failed.first().first().toString();
        QVERIFY2(message.startsWith(QStringLiteral("无法写入恢复文件：")), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("，请尽快保存项目")), qPrintable(message));
        StatusPill* pill = window.findChild<StatusPill*>();
        QVERIFY(pill);
        QTRY_COMPARE(pill->text(), message);
        QVERIFY(pill->isVisible());

        int warnings = 0;
        // A QtMessageHandler is a plain function pointer, so the lambda cannot capture. It counts
        // through a static pointer set to this test's local.
        static int* counter = nullptr;
        counter = &warnings;
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
                if (m.contains(QLatin1String("keeping unsaved work failed")))
                    ++*counter;
            });
        // With unwritable recovery, close is refused and a question is shown instead.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        auto* ask = window.findChild<QuestionDialog*>(QStringLiteral("closeQuestion"));
        QVERIFY(ask && ask->isVisible());
        QCOMPARE(ask->question(), QStringLiteral("有未保存的工作，且无法写入恢复文件。仍要关闭吗？"));
        QVERIFY(ask->button(QStringLiteral("保存…")) && ask->button(QStringLiteral("关闭")));
        // Cancelling keeps the window and its image.
        answer(ask, QStringLiteral("取消"));
        QVERIFY(window.isVisible());
        QCOMPARE(controller.images().size(), 1);

        // A refused close asks again, as a new dialog or the same one shown again, hence the
        // retrying lookup.
        QVERIFY(!window.close());
        ask = nullptr;
        QTRY_VERIFY((ask = window.findChild<QuestionDialog*>(QStringLiteral("closeQuestion"))) && ask->isVisible());
        answer(ask, QStringLiteral("关闭"));
        QVERIFY(!window.isVisible());
        // What main() does once the window is gone: no second write, no second warning.
        QVERIFY(!window.project().keepForRecovery());
        qInstallMessageHandler(previous);
        QCOMPARE(warnings, 1);
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Four arguments (program, marker, folder, picture) make this process a child. Otherwise it
    // runs the tests, which is why main is written out instead of using QTEST_MAIN.
    if (argc == 4 && QString::fromLocal8Bit(argv[1]) == kChildArgument)
        return editUntilKilled(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_recovery.moc"
