#include "desktop/Commands.h"

#include "desktop/PrivateDesktop.h"
#include "platform/appkit/ScreenConfiguration.h"

#include <QProcess>

#include <cstdio>

namespace desktop {

std::optional<int> runCommand(QStringList arguments)
{
    QString home;
    QString screens;
    while (arguments.value(0) == QLatin1String("--home") || arguments.value(0) == QLatin1String("--screens")) {
        if (arguments.size() < 2)
            return std::nullopt;
        (arguments[0] == QLatin1String("--home") ? home : screens) = arguments[1];
        arguments = arguments.mid(2);
    }
    if (arguments.value(0) != QLatin1String("--") || arguments.size() < 2)
        return std::nullopt;
    arguments.removeFirst();
    // Without a display, GUI applications would see the offscreen platform's
    // screen and the others the platform's default one; the same screens for
    // all keep window placement consistent.
    if (screens.isEmpty() && qEnvironmentVariableIsEmpty(platform::kScreensVariable)
        && qEnvironmentVariableIsEmpty("DISPLAY"))
        screens = QStringLiteral("1440x900");
    if (!screens.isEmpty()) {
        const platform::ScreenConfiguration configuration = platform::parseScreenConfiguration(screens);
        if (!configuration.error.isEmpty()) {
            std::fprintf(stderr, "desktop: --screens %s: %s\n", qPrintable(screens), qPrintable(configuration.error));
            return 2;
        }
    }

    const std::unique_ptr<PrivateDesktop> desktop = PrivateDesktop::start(home, screens);
    if (!desktop)
        return 1;
    if (!desktop->startFinder())
        return 1;
    QProcess command;
    command.setProgram(arguments.takeFirst());
    command.setArguments(arguments);
    command.setProcessChannelMode(QProcess::ForwardedChannels);
    command.setInputChannelMode(QProcess::ForwardedInputChannel);
    command.start();
    if (!command.waitForStarted(-1)) {
        std::fprintf(stderr, "desktop: cannot run %s: %s\n", qPrintable(command.program()),
                     qPrintable(command.errorString()));
        return 127;
    }
    command.waitForFinished(-1);
    desktop->end();
    // As a shell reports it: a command ended by a signal gives 128 + its number.
    return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : 128 + command.exitCode();
}

} // namespace desktop
