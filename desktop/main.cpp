// desktop: the user's hands on the stand-in desktop.
#include "desktop/Commands.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Returns 2, so that the exit status tells a wrong call from success, and writes to stderr to keep
// stdout free of it.
int usage()
{
    std::fputs("usage: desktop run [--home DIR] [--screens CONFIGURATION] -- CMD [ARG...]\n"
               "       desktop ps --json\n"
               "       desktop launch [--new] PATH-OR-BUNDLE-ID\n"
               "       desktop finder open PATH\n"
               "       desktop finder windows\n"
               "       desktop finder set [--view CODE] [--toolbar yes|no] [--sidebar N] [--bounds T,L,B,R]\n"
               "       desktop finder toolbar add PATH\n"
               "       desktop finder toolbar list\n"
               "       desktop finder click NAME\n"
               "       desktop screenshot FILE.png\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Only the screenshot draws, and drawing text needs the GUI's fonts.
    const bool draws = argc > 1 && std::strcmp(argv[1], "screenshot") == 0;
    // With no X display and no platform named, QGuiApplication may find nothing to start on and
    // abort; the offscreen platform needs no display. A platform the user has set is left as it
    // is.
    if (draws && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Held by the base class so that both kinds share the code below, and kept until main returns,
    // after the command is done.
    const std::unique_ptr<QCoreApplication> application =
        draws ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    // Taken from Qt and not from argv, as Qt removes the options it handles itself; mid(1) drops
    // the program's name.
    QStringList arguments = application->arguments().mid(1);
    if (arguments.isEmpty())
        return usage();
    const QString command = arguments.takeFirst();
    std::optional<int> status;
    if (command == QLatin1String("run"))
        status = desktop::runCommand(arguments);
    else if (command == QLatin1String("ps"))
        status = desktop::psCommand(arguments);
    else if (command == QLatin1String("launch"))
        status = desktop::launchCommand(arguments);
    else if (command == QLatin1String("finder"))
        status = desktop::finderCommand(arguments);
    else if (command == QLatin1String("screenshot"))
        status = desktop::screenshotCommand(arguments);
    // The status is still empty after an unknown command, which therefore ends in the usage text.
    return status ? *status : usage();
}
