/*
 * Turns the process arguments into a CommandLine. parseCommandLine walks the arguments after the
 * program name: --version/-v and --help/-h return a Print answer at once, the first unknown option
 * is kept and turned into a Fail answer with the usage text after the loop, and every other
 * argument becomes a cleaned absolute path. argumentsOf decodes raw argv in the local 8-bit
 * encoding, and printCommandLineAnswer writes Print text to standard output or Fail text to
 * standard error and returns 0 or 2.
 */
#include "host/command_line.h"

#include "core/app_version.h"

#include <cstdio>

namespace tarmelo {

namespace {

QString usage(const QString& program) {
    return QStringLiteral("用法：%1 [选项] [文件…]\n"
                          "打开 Tarmelo；给出的第一个 .tarmelo 项目文件会被打开，其余文件作为截图导入。\n"
                          "已有 Tarmelo 窗口在运行时，文件交给那个窗口。\n"
                          "\n"
                          "选项：\n"
                          "  --version  显示版本并退出\n"
                          "  --help     显示此帮助并退出\n")
        .arg(program);
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments, const QString& workingDir) {
    CommandLine line;
    // The program name only fills the usage text; an empty list falls back to "tarmelo".
    const QString program = arguments.isEmpty() ? QStringLiteral("tarmelo") : arguments.first();
    const QDir base(workingDir);
    QString unknown;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" is not an option and is taken as a path; after "--" even arguments starting
        // with '-' are paths, so "a -- -x" gives the files a and -x.
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            if (argument == QLatin1String("--")) {
                optionsEnded = true;
            } else if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
                // Returning here drops any unknown option or files seen so far, so "--bad
                // --version" still prints the version.
                return {CommandLine::Action::Print, QStringLiteral("Tarmelo %1\n").arg(QLatin1String(appVersion)), {}};
            } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
                return {CommandLine::Action::Print, usage(program), {}};
            } else if (unknown.isEmpty()) {
                unknown = argument;
            }
            continue;
        }
        // Absolute arguments pass through unchanged; cleanPath removes "." and "..", so "../a.png"
        // from /home/u/x becomes /home/u/a.png.
        line.files << QDir::cleanPath(base.absoluteFilePath(argument));
    }
    if (!unknown.isEmpty()) {
        line.action = CommandLine::Action::Fail;
        line.text = QStringLiteral("未知选项：%1\n%2").arg(unknown, usage(program));
        // A failed line carries no files, so nothing is opened.
        line.files.clear();
    }
    return line;
}

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int printCommandLineAnswer(const CommandLine& line) {
    if (line.action == CommandLine::Action::Open)
        return 0;
    const QByteArray text = line.text.toLocal8Bit();
    std::FILE* out = line.action == CommandLine::Action::Print ? stdout : stderr;
    std::fwrite(text.constData(), 1, size_t(text.size()), out);
    // Flushed here so the text is out before the caller goes on with the returned exit code.
    std::fflush(out);
    return line.action == CommandLine::Action::Print ? 0 : 2;
}

}  // namespace tarmelo
