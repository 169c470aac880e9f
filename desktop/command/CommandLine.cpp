/*
 * Gives the levels of the desktop command their shared parsing, usage text and error messages.
 * runGroup() picks a subcommand by the first argument and hands it the rest; a command then builds
 * a CommandLine, declares its options and arguments, and calls parse(), which either returns a
 * status to exit with or lets it go on. Declarations are kept twice, in Qt's parser and in lists
 * of their own, because the usage is laid out here. Commands that need a running desktop ask
 * insideDesktop() or desktopFinder(), which print the reason themselves when they fail.
 */
#include "desktop/command/CommandLine.h"

#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AETransport.h"
#include "platform/appleevents/FinderRegistry.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/PrivateSession.h"
#include "platform/bus/ProcessErrors.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/processes/ProcessLookup.h"

#include <QDBusError>
#include <QDir>

#include <algorithm>
#include <cstdio>

namespace desktop {

int report(int status, const QString &message)
{
    std::fprintf(stderr, "desktop: %s\n", qUtf8Printable(message));
    return status;
}

QString errorText(OSErr error)
{
    // Errors without a row here still reach the user, as the bare number: a row turns "error -43"
    // into "no such file or folder (error -43)".
    const std::pair<OSErr, const char *> words[] = {
        {fnfErr, "no such file or folder"},
        {bdNamErr, "the name is not valid UTF-8, so no text names it"},
        {procNotFound, "the application is not running"},
        {connectionInvalid, "the application went away"},
        {errAETimeout, "the application did not answer in time"},
        {errAENoSuchObject, "there is no such object"},
        {errAEWrongDataType, "the application cannot take that value"},
        {errAEEventNotHandled, "the application does not handle that request"},
        {errAEPrivilegeError, "the application refused the request"},
        {errAEEventFailed, "the application could not do it"},
        {memFullErr, "the application has no room for it; close some of its windows or make them smaller"},
    };
    for (const auto &[code, text] : words) {
        if (code == error)
            return QStringLiteral("%1 (error %2)").arg(QLatin1String(text)).arg(error);
    }
    return QStringLiteral("error %1").arg(error);
}

QString counted(double count, const QString &noun)
{
    // Only exactly 1 takes the singular, so 0 and 0.5 get the s; the noun must be one whose plural
    // is formed that way.
    return QStringLiteral("%1 %2").arg(QString::number(count), count == 1 ? noun : noun + u's');
}

namespace {

// How every level says that it does not know an option, as the user wrote it.
QString unknownOptionText(const QString &written)
{
    return QStringLiteral("unknown option '%1'").arg(written);
}

// The option named as the user wrote it ("-x", "--name", "-name"): the
// parser gives its name only.
QString writtenOption(const QStringList &arguments, const QString &name)
{
    // What follows "--" is positional and is not searched. Dashes and any "=value" are cut off
    // before comparing: for the name "view", the argument "-view=list" matches and gives back
    // "-view".
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        QString bare = argument.section(u'=', 0, 0);
        if (!bare.startsWith(u'-'))
            continue;
        while (bare.startsWith(u'-'))
            bare.remove(0, 1);
        if (bare == name)
            return argument.section(u'=', 0, 0);
    }
    // Reached when no argument matches by itself; the usual dashes are then put in front.
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The parser's own sentences ("Missing value after '--view'.") in the
// voice of the rest: lower case first, no full stop.
QString parserErrorText(QString text)
{
    if (text.endsWith(u'.'))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// The bytes as text, each byte that is no part of a UTF-8 character as \xNN.
QString shownBytes(QByteArrayView bytes)
{
    QString shown;
    // Tries one to four bytes and takes the shortest valid run, which is exactly one character. If
    // none is valid, a single byte is shown in hexadecimal and the search resumes at the next, so
    // the bytes 61 FF 62 become a\xFFb.
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype length = 0;
        for (qsizetype n = 1; n <= 4 && i + n <= bytes.size() && !length; ++n) {
            if (bytes.sliced(i, n).isValidUtf8())
                length = n;
        }
        if (length) {
            shown += QString::fromUtf8(bytes.sliced(i, length));
            i += length;
        } else {
            shown += QStringLiteral("\\x") + QString::number(quint8(bytes[i]), 16).rightJustified(2, u'0').toUpper();
            ++i;
        }
    }
    return shown;
}

} // namespace

std::optional<int> refuseArgumentsThatAreNotText(int argc, const char *const *argv)
{
    // Starts after the program's name, so the number in the message counts the user's arguments
    // from 1.
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        if (argument.isValidUtf8())
            continue;
        return report(kMisused, QStringLiteral("argument %1, \"%2\", is not valid UTF-8; the desktop takes its "
                                               "arguments as text (a file whose name is not UTF-8 needs a new name first)")
                                    .arg(QString::number(i), shownBytes(argument)));
    }
    return std::nullopt;
}

QString absolutePathOf(const QString &argument)
{
    // An empty argument stays empty; joined to the working folder it would name that folder.
    if (argument.isEmpty() || argument.startsWith(u'/'))
        return argument;
    return QDir::currentPath() + u'/' + argument;
}

namespace {

constexpr qsizetype kHelpWidth = 80;

// Each line of text within width columns, broken between words only; a
// line that goes on keeps the indentation it started with, plus more.
QString wrapped(const QString &text, qsizetype more = 0)
{
    QStringList lines;
    // Each input line is wrapped by itself, so line breaks and empty lines in the text survive.
    for (const QString &line : text.split(u'\n')) {
        // A line that fits keeps its own spacing (a table set by hand).
        if (line.size() <= kHelpWidth) {
            lines.append(line);
            continue;
        }
        qsizetype indent = 0;
        while (indent < line.size() && line[indent] == u' ')
            ++indent;
        QString current = line.left(indent);
        bool empty = true;
        for (const QString &word : line.mid(indent).split(u' ', Qt::SkipEmptyParts)) {
            // The 1 is the space before the word: at 75 columns a word of 4 letters still fits and
            // one of 5 starts a new line. A word too long for any line is not cut but runs past
            // the width, and the check for an empty line avoids a blank line before it.
            if (!empty && current.size() + 1 + word.size() > kHelpWidth) {
                lines.append(current);
                current = QString(indent + more, u' ');
                empty = true;
            }
            current += (empty ? QString() : QStringLiteral(" ")) + word;
            empty = false;
        }
        lines.append(current);
    }
    return lines.join(u'\n');
}

// "  NAME    description", the descriptions lined up; a name too long for
// the column has its description on the lines below.
QString table(const QString &title, const QList<std::pair<QString, QString>> &rows)
{
    if (rows.isEmpty())
        return {};
    constexpr qsizetype kMaxNameWidth = 24;
    qsizetype width = 0;
    // Only names of up to 24 characters set the column, so one very long name does not push all
    // the descriptions to the right.
    for (const auto &[name, description] : rows) {
        if (name.size() <= kMaxNameWidth)
            width = std::max(width, name.size());
    }
    // Two spaces before the name and at least two after it: a longest name of 10 puts the
    // descriptions at column 14.
    const qsizetype column = 2 + width + 2;
    QString text = QStringLiteral("\n") + title + QStringLiteral(":\n");
    for (const auto &[name, description] : rows) {
        QString row = QStringLiteral("  ") + name;
        // A name longer than width is also longer than the limit, so it alone gets its description
        // on the next line.
        row += name.size() <= width ? QString(column - row.size(), u' ') : QStringLiteral("\n") + QString(column, u' ');
        // One paragraph, started at the column: wrapped as if indented.
        const QString flowing = QString(description).replace(u'\n', u' ').simplified();
        // The indentation is put in front so that wrapped() counts it and repeats it on the lines
        // that follow; the first line's copy is cut off again, as row already reaches the column.
        const QString body = wrapped(QString(column, u' ') + flowing).mid(column);
        text += row + body + u'\n';
    }
    return text;
}

} // namespace

CommandLine::CommandLine(const QString &path, const QString &arguments, const QString &description)
    : m_path(path)
    , m_arguments(arguments)
    , m_description(description)
{
    // Makes "-view" mean the option view and not the four options v, i, e and w.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Declared like any other option, so it appears in the usage and parse() can ask for it in
    // every command.
    addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")});
}

void CommandLine::addOption(const QCommandLineOption &option)
{
    m_parser.addOption(option);
    QStringList names;
    for (const QString &name : option.names())
        names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    // Reads for example "-h, --help", followed by the value's name if the option takes one.
    QString shown = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        shown += u' ' + option.valueName();
    m_shownOptions.append({shown, option.description()});
}

void CommandLine::addArgument(const QString &name, const QString &description)
{
    // The parser uses this for its own help text only; parse() checks the number of arguments
    // against its limits.
    m_parser.addPositionalArgument(name, description);
    m_shownArguments.append({name, description});
}

QString CommandLine::usage() const
{
    // Trimming drops the space left at the end when the command takes no arguments.
    const QString usageLine = QStringLiteral("Usage: desktop %1 %2").arg(m_path, m_arguments).trimmed();
    // A usage line that goes on is indented by 4 to set it apart from the description below.
    return wrapped(usageLine, 4) + u'\n' + wrapped(m_description) + u'\n'
        + table(QStringLiteral("Options"), m_shownOptions) + table(QStringLiteral("Arguments"), m_shownArguments);
}

std::optional<int> CommandLine::parse(const QStringList &arguments, int minimum, int maximum)
{
    // The parser takes the first entry for the program's name and skips it, so one is put in
    // front; without it the first real argument would be lost.
    if (!m_parser.parse(QStringList{QStringLiteral("desktop")} + arguments)) {
        // If no option is unknown, the failure is of another kind, such as a missing value, and
        // the parser's own sentence is used.
        const QStringList unknown = m_parser.unknownOptionNames();
        return misused(unknown.isEmpty() ? parserErrorText(m_parser.errorText())
                                         : unknownOptionText(writtenOption(arguments, unknown.first())));
    }
    // Comes before the counts are checked, so --help works without the required arguments; an
    // unknown option beside it is still an error.
    if (m_parser.isSet(QStringLiteral("help"))) {
        std::fputs(qUtf8Printable(usage()), stdout);
        return kSucceeded;
    }
    const qsizetype count = m_parser.positionalArguments().size();
    if (count < minimum)
        return misused(QStringLiteral("missing arguments"));
    // Positions count from 0, so the entry at maximum is the first one too many: with a maximum of
    // 1 and the arguments a b, it names b.
    if (maximum >= 0 && count > maximum)
        return misused(QStringLiteral("unexpected argument '%1'").arg(m_parser.positionalArguments().at(maximum)));
    return std::nullopt;
}

namespace {

// "desktop: [PATH: ]message" and where to read more, status 2: every level
// says a wrong command line the same way.
int misusedAt(const QString &path, const QString &message)
{
    // An empty path stands for the top level, which has no name to put before the message or in
    // the hint.
    const QString command = path.isEmpty() ? QStringLiteral("desktop") : QStringLiteral("desktop ") + path;
    std::fprintf(stderr, "desktop: %s%s\nTry '%s --help'.\n",
                 qUtf8Printable(path.isEmpty() ? QString() : path + QStringLiteral(": ")), qUtf8Printable(message),
                 qUtf8Printable(command));
    return kMisused;
}

} // namespace

int CommandLine::misused(const QString &message) const
{
    return misusedAt(m_path, message);
}

int CommandLine::failed(const QString &message) const
{
    return report(kFailed, m_path + QStringLiteral(": ") + message);
}

int runGroup(const QString &path, const QString &description, const QList<Subcommand> &subcommands,
             const QStringList &arguments)
{
    const QString command = path.isEmpty() ? QStringLiteral("desktop") : QStringLiteral("desktop ") + path;
    QList<std::pair<QString, QString>> rows;
    for (const Subcommand &subcommand : subcommands)
        rows.append({subcommand.name, subcommand.summary});
    // Built before the arguments are looked at, since both --help and a missing command print it.
    const QString usage = QStringLiteral("Usage: %1 COMMAND [ARGUMENTS]\n").arg(command) + wrapped(description) + u'\n'
        + table(QStringLiteral("Commands"), rows) + QStringLiteral("\n'%1 COMMAND --help' tells more of each.\n").arg(command);

    const QString first = arguments.value(0);
    // Only the first argument is checked: a --help after a command's name belongs to that command.
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        std::fputs(qUtf8Printable(usage), stdout);
        return kSucceeded;
    }
    for (const Subcommand &subcommand : subcommands) {
        if (subcommand.name == first)
            return subcommand.run(arguments.mid(1));
    }
    // Both no argument and an empty one end here; the whole usage goes to standard error because
    // this is a mistake, not a request for help.
    if (first.isEmpty()) {
        std::fprintf(stderr, "desktop: %swhich command?\n%s",
                     qUtf8Printable(path.isEmpty() ? QString() : path + QStringLiteral(": ")), qUtf8Printable(usage));
        return kMisused;
    }
    // A lone "-" counts as a command's name, not as an option; "--all=1" is reported as '--all'.
    return misusedAt(path, first.startsWith(u'-') && first != QLatin1String("-")
                               ? unknownOptionText(first.section(u'=', 0, 0))
                               : QStringLiteral("unknown command '%1'").arg(first));
}

bool insideDesktop(const CommandLine &command)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Having a session bus is not enough, as an ordinary login has one too: its address must equal
    // the one in the private session's variable.
    if (bus.isEmpty() || qgetenv(platform::kPrivateSessionVariable.constData()) != bus) {
        command.failed(QStringLiteral("not inside a private desktop; start one with 'desktop run -- COMMAND' "
                                      "and run this command inside it"));
        return false;
    }
    // The variables can outlive the desktop they name, so the bus itself is tried as well. Its
    // last error tells a bus that is full from one that does not answer, as the user must act
    // differently on each.
    if (!platform::currentSerialNumber()) {
        const QDBusError refusal = platform::desktopBus().lastError();
        if (refusal.type() == QDBusError::LimitsExceeded)
            command.failed(QStringLiteral("the private desktop's bus refused this command: it has as many connections "
                                          "as it allows; end some of the programs connected to it and try again"));
        else
            command.failed(QStringLiteral("the private desktop's bus does not answer; has its 'desktop run' ended?"));
        return false;
    }
    return true;
}

std::optional<ProcessSerialNumber> desktopFinder(const CommandLine &command)
{
    // insideDesktop() has already printed the reason, so nothing is added here.
    if (!insideDesktop(command))
        return std::nullopt;
    const std::optional<ProcessSerialNumber> finder = platform::firstApplicationWithBundleIdentifier(kFinderBundleIdentifier);
    if (!finder)
        command.failed(QStringLiteral("no Finder runs on this desktop; start one with 'desktop launch com.apple.finder'"));
    return finder;
}

} // namespace desktop
