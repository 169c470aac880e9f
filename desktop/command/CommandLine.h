#pragma once
// The manners every level of the `desktop` command shares: --help and -h
// print that level's usage on standard output, an unknown option or a
// missing argument is an error with status 2, and every error is one line
// "desktop: ..." on standard error.

#include "platform/foundation/MacTypes.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace desktop {

// Exit statuses.
constexpr int kSucceeded = 0;
constexpr int kFailed = 1;     // the command could not do its work
constexpr int kMisused = 2;    // the command line is wrong

// Prints "desktop: message" on standard error; returns status.
int report(int status, const QString &message);

// What went wrong in words, with the Mac error number after it.
QString errorText(OSErr error);

// "1 window", "2 windows", "0.5 seconds": a count and its noun as the
// messages say them.
QString counted(double count, const QString &noun);

// The desktop program takes its arguments as text, as the Mac names files:
// an argument whose bytes are not UTF-8 would reach the command changed (a
// folder's name would name another, or none). Says which argument, with
// its stray bytes as \xNN, and gives status 2; nothing when all are text.
std::optional<int> refuseArgumentsThatAreNotText(int argc, const char *const *argv);

// The path an argument names, absolute: relative ones are taken from the
// working folder by hand, since Qt takes a relative name that starts with
// ":" for one of its own resources.
QString absolutePathOf(const QString &argument);

// A command or a group of commands, named by its path ("finder open").
class CommandLine
{
public:
    CommandLine(const QString &path, const QString &arguments, const QString &description);

    QCommandLineParser &parser() { return m_parser; }

    // An option or an argument, for the parser and for the usage.
    void addOption(const QCommandLineOption &option);
    void addArgument(const QString &name, const QString &description);

    // Parses arguments (the command's own, after its path). Returns a status
    // to exit with at once: 0 after printing the usage for --help, 2 after an
    // error; nothing when the command should go on. Positional arguments
    // must number between minimum and maximum (-1: any number).
    std::optional<int> parse(const QStringList &arguments, int minimum, int maximum);

    QStringList positional() const { return m_parser.positionalArguments(); }

    // "desktop: PATH: message", status 2, with a pointer to the usage.
    int misused(const QString &message) const;
    // "desktop: PATH: message", status 1.
    int failed(const QString &message) const;

    // Within 80 columns, words whole: Qt's own help cuts a long argument
    // name in two and runs past the terminal's width.
    QString usage() const;

private:
    QString m_path;
    QString m_arguments;
    QString m_description;
    QCommandLineParser m_parser;
    QList<std::pair<QString, QString>> m_shownOptions;   // names as shown, description
    QList<std::pair<QString, QString>> m_shownArguments; // name, description
};

struct Subcommand {
    QString name;
    QString summary;
    std::function<int(const QStringList &arguments)> run;
};

// A group of commands: runs the one that the first argument names with the
// arguments after it; prints the group's usage for --help, or as an error
// when no command or an unknown one is given.
int runGroup(const QString &path, const QString &description, const QList<Subcommand> &subcommands,
             const QStringList &arguments);

// The Finder of the desktop the caller runs in; prints why not (status 1)
// when the caller is outside a private desktop or the desktop has no Finder.
std::optional<ProcessSerialNumber> desktopFinder(const CommandLine &command);

// Whether the caller runs inside a private desktop; says why not otherwise.
bool insideDesktop(const CommandLine &command);

} // namespace desktop
