// desktop: the user's hands on the stand-in desktop.
#include "desktop/command/CommandLine.h"
#include "desktop/command/Commands.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

// Picks the kind of Qt application from the first argument, then leaves the choice of command to
// runGroup, whose result is the exit status.
int main(int argc, char **argv)
{
    if (const std::optional<int> status = desktop::refuseArgumentsThatAreNotText(argc, argv))
        return *status;
    // Only the screenshot draws, and drawing text needs the GUI's fonts.
    const bool draws = argc > 1 && std::strcmp(argv[1], "screenshot") == 0;
    // Qt cannot start a GUI application without a display, so the offscreen platform is chosen,
    // but only where the user has set neither variable. It has to be set before the application
    // object is built, which reads it; screenshotCommand later composes the picture itself on
    // seeing that platform.
    if (draws && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The other commands get the core application, which needs no display and loads no platform
    // plugin.
    const std::unique_ptr<QCoreApplication> application =
        draws ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(FRESTLE_VERSION));
    // Taken from Qt rather than argv, because Qt removes the options it handles itself. The first
    // entry is the program's name.
    const QStringList arguments = application->arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--version")) {
        std::printf("desktop %s\n", FRESTLE_VERSION);
        return desktop::kSucceeded;
    }
    return desktop::runGroup(
        QString(),
        QStringLiteral("Runs and drives a private desktop: its own bus, the stand-in Finder and the\n"
                       "applications started inside it. Use --version for the version."),
        {
            {QStringLiteral("run"), QStringLiteral("run a command inside a new private desktop"), desktop::runCommand},
            {QStringLiteral("ps"), QStringLiteral("list the desktop's applications"), desktop::psCommand},
            {QStringLiteral("launch"), QStringLiteral("launch an application bundle"), desktop::launchCommand},
            {QStringLiteral("finder"), QStringLiteral("drive the desktop's Finder"), desktop::finderCommand},
            {QStringLiteral("screenshot"), QStringLiteral("write a picture of the desktop"), desktop::screenshotCommand},
            {QStringLiteral("ui"), QStringLiteral("read and press an application's windows"), desktop::uiCommand},
            {QStringLiteral("osascript"), QStringLiteral("run an AppleScript on the desktop"), desktop::osascriptCommand},
        },
        arguments);
}
