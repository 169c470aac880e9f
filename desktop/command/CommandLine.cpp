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

#include <cstdio>

namespace desktop {

int report(int status, const QString &message)
{
    std::fprintf(stderr, "desktop: %s\n", qUtf8Printable(message));
    return status;
}

QString errorText(OSErr error)
{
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

namespace {

// The bytes as text, each byte that is no part of a UTF-8 character as \xNN.
QString shownBytes(QByteArrayView bytes)
{
    QString shown;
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
    if (argument.isEmpty() || argument.startsWith(u'/'))
        return argument;
    return QDir::currentPath() + u'/' + argument;
}

CommandLine::CommandLine(const QString &path, const QString &arguments, const QString &description)
    : m_path(path)
    , m_arguments(arguments)
{
    m_parser.setApplicationDescription(description);
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")});
}

QString CommandLine::usage() const
{
    // Qt's help names the program by its file; ours names the whole path.
    QString help = m_parser.helpText();
    const qsizetype firstLineEnd = help.indexOf(u'\n');
    help.replace(0, firstLineEnd, QStringLiteral("Usage: desktop %1 %2").arg(m_path, m_arguments).trimmed());
    return help;
}

std::optional<int> CommandLine::parse(const QStringList &arguments, int minimum, int maximum)
{
    if (!m_parser.parse(QStringList{QStringLiteral("desktop")} + arguments))
        return misused(m_parser.errorText());
    if (m_parser.isSet(QStringLiteral("help"))) {
        std::fputs(qUtf8Printable(usage()), stdout);
        return kSucceeded;
    }
    const qsizetype count = m_parser.positionalArguments().size();
    if (count < minimum)
        return misused(QStringLiteral("missing arguments"));
    if (maximum >= 0 && count > maximum)
        return misused(QStringLiteral("unexpected argument '%1'").arg(m_parser.positionalArguments().at(maximum)));
    return std::nullopt;
}

int CommandLine::misused(const QString &message) const
{
    std::fprintf(stderr, "desktop: %s: %s\nTry 'desktop %s --help'.\n", qUtf8Printable(m_path), qUtf8Printable(message),
                 qUtf8Printable(m_path));
    return kMisused;
}

int CommandLine::failed(const QString &message) const
{
    return report(kFailed, m_path + QStringLiteral(": ") + message);
}

int runGroup(const QString &path, const QString &description, const QList<Subcommand> &subcommands,
             const QStringList &arguments)
{
    const QString command = path.isEmpty() ? QStringLiteral("desktop") : QStringLiteral("desktop ") + path;
    QString usage = QStringLiteral("Usage: %1 COMMAND [ARGUMENTS]\n%2\n\nCommands:\n").arg(command, description);
    for (const Subcommand &subcommand : subcommands)
        usage += QStringLiteral("  %1  %2\n").arg(subcommand.name.leftJustified(10), subcommand.summary);
    usage += QStringLiteral("\n'%1 COMMAND --help' tells more of each.\n").arg(command);

    const QString first = arguments.value(0);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        std::fputs(qUtf8Printable(usage), stdout);
        return kSucceeded;
    }
    for (const Subcommand &subcommand : subcommands) {
        if (subcommand.name == first)
            return subcommand.run(arguments.mid(1));
    }
    const QString message = first.isEmpty() ? QStringLiteral("which command?")
                                            : QStringLiteral("unknown command '%1'").arg(first);
    std::fprintf(stderr, "desktop: %s%s\n%s", qUtf8Printable(path.isEmpty() ? QString() : path + QStringLiteral(": ")),
                 qUtf8Printable(message), qUtf8Printable(usage));
    return kMisused;
}

bool insideDesktop(const CommandLine &command)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus.isEmpty() || qgetenv(platform::kPrivateSessionVariable.constData()) != bus) {
        command.failed(QStringLiteral("not inside a private desktop; start one with 'desktop run -- COMMAND' "
                                      "and run this command inside it"));
        return false;
    }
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
    if (!insideDesktop(command))
        return std::nullopt;
    const std::optional<ProcessSerialNumber> finder = platform::firstApplicationWithBundleIdentifier(kFinderBundleIdentifier);
    if (!finder)
        command.failed(QStringLiteral("no Finder runs on this desktop; start one with 'desktop launch com.apple.finder'"));
    return finder;
}

} // namespace desktop
