#include "desktop/command/Commands.h"

#include "desktop/command/CommandLine.h"
#include "desktop/command/SignalWatch.h"
#include "desktop/session/PrivateDesktop.h"
#include "platform/application/DisplayChoice.h"
#include "platform/application/ScreenConfiguration.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <csignal>

namespace desktop {

namespace {

constexpr int kCommandNotRun = 127;

// Runs the command to its end. A signal to us alone is passed on to it; one
// from the terminal reached it already. Either way the command decides
// whether it ends (an interactive shell stays), and the desktop ends after it.
int runToEnd(QProcess &process)
{
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer forceEnd;
    forceEnd.setSingleShot(true);
    QObject::connect(&forceEnd, &QTimer::timeout, &process, &QProcess::kill);
    const SignalWatch watch([&](int signal, bool fromTerminal) {
        if (!fromTerminal)
            ::kill(pid_t(process.processId()), signal);
        // Hanging up or being told to end, we end: a command that does not
        // go by itself is ended after a while.
        if (signal != SIGINT && !forceEnd.isActive())
            forceEnd.start(5000);
    });
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // As a shell reports it: a command ended by a signal gives 128 + its number.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
}

} // namespace

int runCommand(const QStringList &arguments)
{
    CommandLine command(
        QStringLiteral("run"), QStringLiteral("[--home DIR] [--screens CONFIGURATION] [--] COMMAND [ARGUMENT...]"),
        QStringLiteral("Starts a private desktop (its own bus, the Finder, the login window and the\n"
                       "metadata service), runs COMMAND inside it and ends the desktop when COMMAND\n"
                       "ends, when this is interrupted or terminated, or when the desktop logs out\n"
                       "(COMMAND is then terminated). Exits with COMMAND's status.\n\n"
                       "Screens: WIDTHxHEIGHT[@X,Y][+menubar=N][+dock=left|right|bottom:N], main\n"
                       "screen first, separated by commas, each at most 8192x8192 and all within\n"
                       "8192x8192 points together; without a display the default is one 1440x900\n"
                       "screen.\n\n"
                       "On a display the desktop also has an accessibility bus (at-spi2-core's), and\n"
                       "its applications show their windows on it: a screen reader, accerciser or\n"
                       "pyatspi started inside the desktop reads and presses them. The bus's own\n"
                       "messages go to $XDG_RUNTIME_DIR/accessibility-bus.log inside the desktop."));
    QCommandLineParser &parser = command.parser();
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    command.addOption({QStringLiteral("home"), QStringLiteral("A home folder of the desktop's own (made if missing)."),
                      QStringLiteral("DIR")});
    command.addOption({QStringLiteral("screens"), QStringLiteral("The desktop's screens."), QStringLiteral("CONFIGURATION")});
    command.addArgument(QStringLiteral("COMMAND"), QStringLiteral("The command to run, with its arguments."));
    if (const std::optional<int> status = command.parse(arguments, 1, -1))
        return *status;

    QString screens = parser.value(QStringLiteral("screens"));
    // Without a display, GUI applications would see the offscreen platform's
    // screen and the others the platform's default one; the same screens for
    // all keep window placement consistent.
    const bool onDisplay = platform::windowsShowOnDisplay();
    if (screens.isEmpty() && qEnvironmentVariableIsEmpty(platform::kScreensVariable) && !onDisplay)
        screens = QStringLiteral("1440x900");
    if (!screens.isEmpty()) {
        const platform::ScreenConfiguration configuration = platform::parseScreenConfiguration(screens);
        if (!configuration.error.isEmpty())
            return command.misused(QStringLiteral("--screens %1: %2").arg(screens, configuration.error));
    }

    QString error;
    const std::unique_ptr<PrivateDesktop> desktop =
        PrivateDesktop::start(absolutePathOf(parser.value(QStringLiteral("home"))), screens, &error);
    if (!desktop)
        return command.failed(error);
    // A log-out inside the desktop (System Events) ends it through us: the
    // SIGTERM it sends ends the command, and then the desktop.
    desktop->session().setLeader();
    // Before the applications start, which read it once. Offscreen, `desktop
    // ui` reads the windows without it. A desktop without one still runs.
    if (onDisplay && !desktop->startAccessibilityBus(&error))
        report(kSucceeded, QStringLiteral("run: screen readers cannot read this desktop: ") + error);
    if (!startFinder(&error) || !startLoginWindow(&error) || !startMetadataService(&error))
        return command.failed(error);

    QStringList commandLine = command.positional();
    QProcess process;
    process.setProgram(commandLine.takeFirst());
    process.setArguments(commandLine);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    if (!process.waitForStarted(-1)) {
        report(kFailed, QStringLiteral("run: cannot run %1: %2").arg(process.program(), process.errorString()));
        return kCommandNotRun;
    }
    const int status = runToEnd(process);
    desktop->end();
    return status;
}

} // namespace desktop
