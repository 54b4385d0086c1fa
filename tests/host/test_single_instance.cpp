// One window per user: later starts hand their files to the running window and end; a copy that
// hangs or died does not keep a later start from opening its own window. Later starts are the
// real program, run as child processes that share one runtime folder with this test.
#include "host/host_window.h"
#include "host/single_instance.h"
#include "support/picture_files.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <signal.h>

using namespace tarmelo;

namespace {

struct Program {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Program() {
        if (process->state() != QProcess::NotRunning) {
            ::kill(pid_t(process->processId()), SIGCONT);
            process->kill();
            process->waitForFinished(10000);
        }
    }
    pid_t pid() const { return pid_t(process->processId()); }
};

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString socketPath() const { return m_dir->filePath(QStringLiteral("tarmelo.socket")); }

    // The real program in this test's runtime folder, with its data kept inside the folder too.
    std::unique_ptr<Program> start(const QStringList& arguments, const QString& workingDir = {}) const {
        auto program = std::make_unique<Program>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir->filePath(QStringLiteral("cache")));
        program->process->setProcessEnvironment(env);
        program->process->setProcessChannelMode(QProcess::ForwardedChannels);
        program->process->setWorkingDirectory(workingDir.isEmpty() ? m_dir->path() : workingDir);
        program->process->start(QStringLiteral(TARMELO_EXECUTABLE), arguments);
        return program;
    }

    // Whether a window answers on the socket (an empty hand-off only brings it to the front).
    bool answers(int ms = SingleInstance::kAnswerMs) const {
        SingleInstance probe(socketPath());
        return probe.handOver({}, ms);
    }

    // Waits until a started window answers: it is up and listening.
    bool waitUntilAnswering(Program& program) const {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && program.process->state() != QProcess::NotRunning) {
            if (answers(500))
                return true;
            QTest::qWait(200);
        }
        return false;
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // This test is the running window; the real program started with a picture hands it over
    // and ends.
    void laterStartHandsItsFilesToTheWindow() {
        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        window.showMinimized();
        SingleInstance first(socketPath());
        connect(&first, &SingleInstance::filesReceived, &window, &HostWindow::openHandedFiles);
        QVERIFY(first.listen());

        QVERIFY(!writePicture(QDir(m_dir->path()), QStringLiteral("yard.png"), 64, 48).isEmpty());
        QSignalSpy received(&first, &SingleInstance::filesReceived);
        QSignalSpy imported(&controller, &WorkspaceController::importFinished);
        // Started from another folder with a relative name: the window gets the full path.
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        auto second = start({QStringLiteral("../yard.png")}, elsewhere);
        QVERIFY(QTest::qWaitFor([&] { return second->process->state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(second->process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->process->exitCode(), 0);
        QCOMPARE(received.size(), 1);
        QVERIFY(imported.size() == 1 || imported.wait(10000));
        QCOMPARE(controller.images().size(), 1);
        QCOMPARE(controller.images().at(0).fileName, QStringLiteral("yard.png"));
        QVERIFY(!window.isMinimized());
    }

    // A window that is stopped (it accepts the connection but never answers), then one that was
    // killed and left its socket behind: each time the next start opens a window of its own,
    // which then answers later starts.
    void unansweringCopyDoesNotBlockTheNextStart() {
        auto first = start({});
        QVERIFY(waitUntilAnswering(*first));
        QCOMPARE(::kill(first->pid(), SIGSTOP), 0);

        QElapsedTimer clock;
        clock.start();
        auto second = start({writePicture(QDir(m_dir->path()), QStringLiteral("a.png"), 8, 8)});
        QVERIFY(waitUntilAnswering(*second));
        QVERIFY(clock.elapsed() >= SingleInstance::kAnswerMs);

        second->process->kill();
        QVERIFY(second->process->waitForFinished(10000));
        QVERIFY(QFile::exists(socketPath()));
        QVERIFY(!answers(500));
        auto third = start({});
        QVERIFY(waitUntilAnswering(*third));
    }

    // Two starts at the same moment: one window; the other start hands over and ends.
    void simultaneousStartsOpenOneWindow() {
        auto a = start({});
        auto b = start({});
        QVERIFY(QTest::qWaitFor(
            [&] { return a->process->state() == QProcess::NotRunning || b->process->state() == QProcess::NotRunning; },
            60000));
        Program& ended = a->process->state() == QProcess::NotRunning ? *a : *b;
        Program& running = &ended == a.get() ? *b : *a;
        QCOMPARE(ended.process->exitCode(), 0);
        QVERIFY(waitUntilAnswering(running));
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
