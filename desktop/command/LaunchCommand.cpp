/*
 * Launches an application, or brings a running one to the front, and prints its pid. The pid is
 * the only thing written to standard output, and only once the application has joined the desktop,
 * so a script can read it and address the application straight away. Failures go through
 * command.failed instead.
 */
#include "desktop/command/Commands.h"

#include "desktop/command/CommandLine.h"
#include "platform/launch/ApplicationLaunch.h"

#include <chrono>
#include <cstdio>

namespace desktop {

int launchCommand(const QStringList &arguments)
{
    using namespace std::chrono_literals;
    CommandLine command(QStringLiteral("launch"), QStringLiteral("[--new] BUNDLE"),
                        QStringLiteral("Launches the application bundle at a path, or the one with a bundle identifier,\n"
                                       "and prints its pid once it has joined the desktop. An application of that\n"
                                       "bundle that runs already is brought to the front instead."));
    command.addArgument(QStringLiteral("BUNDLE"),
                                           QStringLiteral("A bundle's path (Name.app) or bundle identifier."));
    command.addOption({QStringLiteral("new"), QStringLiteral("Start another copy even when one runs.")});
    if (const std::optional<int> status = command.parse(arguments, 1, 1))
        return *status;
    if (!insideDesktop(command))
        return kFailed;
    const QString bundle = command.positional().first();
    const platform::LaunchOutcome launched = platform::launchApplication(
        bundle, command.parser().isSet(QStringLiteral("new")) ? platform::LaunchInstance::New
                                                             : platform::LaunchInstance::ReuseRunning);
    if (!launched.application)
        return command.failed(launched.error);
    // An application that was running already has no start to wait for, so the wait is skipped. A
    // new one gets 30 seconds to join; if it does not, the command fails and prints no pid.
    if (!launched.application->wasRunning && !platform::waitForApplication(launched.application->pid, 30s))
        return command.failed(bundle + QStringLiteral(" did not join the desktop"));
    std::printf("%d\n", int(launched.application->pid));
    return kSucceeded;
}

} // namespace desktop
