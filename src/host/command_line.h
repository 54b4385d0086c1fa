#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

namespace tarmelo {

// What a start was asked for: `tarmelo [--version | --help] [FILE…]`.
struct CommandLine {
    enum class Action {
        Open,   // open the window with `files`
        Print,  // print `text` to standard output and end with 0 (--version, --help)
        Fail,   // print `text` to standard error and end with 2 (an unknown option)
    };
    Action action = Action::Open;
    QString text;
    // Absolute paths in the order given: the first project file opens, everything else is
    // imported as a picture.
    QStringList files;
};

// `arguments` starts with the program's own name, as QCoreApplication::arguments() does.
// Relative paths are taken against `workingDir`; "--" ends the options. --version and --help win
// over everything else, so they answer even before Qt has taken its own options out.
CommandLine parseCommandLine(const QStringList& arguments, const QString& workingDir = QDir::currentPath());

// The arguments as Qt would decode them, for use before the application object exists.
QStringList argumentsOf(int argc, char* argv[]);

// Prints the answer of a Print or Fail line; returns the exit code. Open prints nothing: 0.
int printCommandLineAnswer(const CommandLine& line);

}  // namespace tarmelo
