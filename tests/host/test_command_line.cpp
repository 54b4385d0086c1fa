// `tarmelo [FILE…]`: what the arguments mean, what the window does with the files, and the
// answers that come without a window.
#include "host/command_line.h"
#include "host/host_window.h"
#include "support/imports.h"
#include "support/picture_files.h"
#include "workspace/project_keeper.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarmelo;

// Registers the Action enum with Qt's meta-type system so the data table can hold it in a column
// and QFETCH can read it back.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every file the tests write lands in m_dir, which is removed with the test object, so names
    // only need to be unique within one run.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A real project holding one 40 × 30 picture.
    QString writeProject(const QString& name) {
        WorkspaceController controller;
        // Returns an empty string if the import fails, and likewise if saved does not come within
        // ten seconds, so callers check isEmpty before using the path.
        if (!importAndWait(controller, {writePicture(QDir(m_dir.path()), QStringLiteral("inside.png"), 40, 30)}))
            return {};
        ProjectKeeper project(controller);
        // The spy is attached before saveAs so the saved signal cannot be missed.
        QSignalSpy saved(&project, &ProjectKeeper::saved);
        project.saveAs(path(name));
        return saved.wait(10000) ? path(name) : QString();
    }

    // The caller owns the returned process, which has no parent; the path comes from the
    // TARMELO_EXECUTABLE macro, and start only begins the run without waiting for it.
    static QProcess* startProgram(const QStringList& arguments, QProcessEnvironment env) {
        auto* program = new QProcess;
        program->setProcessEnvironment(env);
        program->start(QStringLiteral(TARMELO_EXECUTABLE), arguments);
        return program;
    }

private Q_SLOTS:
    void parsing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("text");
        // Every Print row expects this version text; the text column is compared only as a prefix,
        // so an empty entry checks nothing.
        const QString version = QStringLiteral("Tarmelo 1.0.0\n");
        using A = CommandLine::Action;
        QTest::newRow("nothing") << QStringList{} << A::Open << QStringList{} << QString();
        // Relative names are resolved against the working directory given to the parser and
        // normalised, so sub/../b.jpg becomes /work/here/b.jpg, while the absolute path stays as
        // is and the order is kept.
        QTest::newRow("project and pictures in order")
            << QStringList{"yard.tarmelo", "/abs/a.png", "sub/../b.jpg"} << A::Open
            << QStringList{"/work/here/yard.tarmelo", "/abs/a.png", "/work/here/b.jpg"} << QString();
        QTest::newRow("version") << QStringList{"--version"} << A::Print << QStringList{} << version;
        // Even with a file and an option the parser does not know placed first, --version switches
        // to Print and drops every file.
        QTest::newRow("version wins over files and unknown options")
            << QStringList{"a.png", "-platform", "offscreen", "--version"} << A::Print << QStringList{} << version;
        // After the -- marker, arguments that start with a dash are taken as file names and
        // resolved like any other relative name.
        QTest::newRow("after -- a dash is a file name")
            << QStringList{"--", "--version", "-x.png"} << A::Open
            << QStringList{"/work/here/--version", "/work/here/-x.png"} << QString();
        // An unknown option fails with no files and an error text that names the option.
        QTest::newRow("unknown option") << QStringList{"--bogus", "a.png"} << A::Fail << QStringList{}
                                        << QStringLiteral("未知选项：--bogus\n");
    }
    void parsing() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QStringList, files);
        QFETCH(QString, text);
        // The program name is put first, as in argv, and the working directory is fixed so the
        // expected absolute paths do not depend on where the test runs.
        const CommandLine line = parseCommandLine(QStringList{"tarmelo"} + arguments, QStringLiteral("/work/here"));
        QCOMPARE(line.action, action);
        QCOMPARE(line.files, files);
        // Only a prefix is required, and on failure the message shows the whole text.
        QVERIFY2(line.text.startsWith(text), qPrintable(line.text));
    }

    void helpNamesTheOptions() {
        // Only the arguments are passed here; the usage line must start with argv[0] exactly as
        // given.
        const CommandLine line = parseCommandLine({"/usr/bin/tarmelo", "-h"});
        QCOMPARE(line.action, CommandLine::Action::Print);
        QVERIFY(line.text.startsWith(QStringLiteral("用法：/usr/bin/tarmelo [选项] [文件…]")));
        QVERIFY(line.text.contains(QStringLiteral("--version")));
    }

    // The first project opens, the second is ignored, the pictures are added after the project's
    // own one, and an unreadable file is refused with the usual message.
    void windowOpensProjectThenImportsPictures() {
        const QString project = writeProject(QStringLiteral("yard.tarmelo"));
        QVERIFY(!project.isEmpty());
        const QString other = writeProject(QStringLiteral("other.tarmelo"));
        const QString picture = writePicture(QDir(m_dir.path()), QStringLiteral("extra.png"), 64, 48);
        const QString broken = path(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();

        WorkspaceController controller;
        HostWindow window(controller);
        window.show();
        QSignalSpy imported(&controller, &WorkspaceController::importFinished);
        // The list mixes kinds: a picture, a project, an unreadable file, a second project and a
        // name that does not exist.
        window.openFiles({picture, project, broken, other, path(QStringLiteral("missing.webp"))});
        QVERIFY(imported.wait(10000));
        // Although the picture comes first in the list, the project is opened, and other.tarmelo
        // does not replace it.
        QCOMPARE(window.project().path(), project);
        const auto images = controller.images();
        QCOMPARE(images.size(), 2);
        // Index 0 is the 40 × 30 picture saved in the project and index 1 the picture imported
        // after it; the broken and missing files add nothing.
        QCOMPARE(images.at(0).width, 40);
        QCOMPARE(images.at(1).fileName, QStringLiteral("extra.png"));
        QVERIFY(controller.statusMessage());
        // Both skipped files are named in one message, in the order they were given.
        QCOMPARE(*controller.statusMessage(), QStringLiteral("2 个文件无法读取，已跳过：broken.png、missing.webp"));
    }

    void projectThatCannotBeReadStillImportsThePictures() {
        const QString bad = path(QStringLiteral("bad.tarmelo"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK but not really");
        file.close();
        WorkspaceController controller;
        HostWindow window(controller);
        QSignalSpy failed(&window.project(), &ProjectKeeper::openFailed);
        QSignalSpy imported(&controller, &WorkspaceController::importFinished);
        window.openFiles({bad, writePicture(QDir(m_dir.path()), QStringLiteral("p.png"), 10, 10)});
        QVERIFY(imported.wait(10000));
        // The unreadable project reports exactly one failure, yet the picture behind it is still
        // imported and no project path is kept.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(controller.images().size(), 1);
        QVERIFY(window.project().path().isEmpty());
    }

    // The real program, with no display at all: --version and --help answer, a wrong option fails.
    void programAnswersWithoutDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("version") << QStringList{"--version"} << 0 << QStringLiteral("Tarmelo 1.0.0\n") << QString();
        QTest::newRow("help") << QStringList{"--help"} << 0 << QStringLiteral("用法：") << QString();
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << QString()
                                        << QStringLiteral("未知选项：--bogus");
    }
    void programAnswersWithoutDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing every display variable makes the program start as if no display were present,
        // so --version and --help must answer before any window system is needed.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        // The unknown option is only found once Qt is up, which needs some platform.
        if (code != 0)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // XDG_RUNTIME_DIR points at the temporary directory, so the child has a runtime directory
        // of its own.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        std::unique_ptr<QProcess> program(startProgram(arguments, env));
        // Thirty seconds covers a slow start; a timeout fails the row instead of hanging.
        QVERIFY(program->waitForFinished(30000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), code);
        const QString stdOut = QString::fromLocal8Bit(program->readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(program->readAllStandardError());
        // An empty expected output means stdout must be empty; otherwise only its start is
        // compared, and either check shows the actual text on failure.
        QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
        QVERIFY2(stdErr.startsWith(err), qPrintable(stdErr));
    }
};

QTEST_MAIN(TestCommandLine)
#include "test_command_line.moc"
