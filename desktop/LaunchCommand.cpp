/*
 * Launches an application by path or bundle identifier and prints its pid, waiting up to 30
 * seconds for a newly started one to join the desktop.
 */
#include "desktop/Commands.h"

#include "platform/processes/ApplicationLaunch.h"

#include <chrono>
#include <cstdio>

namespace desktop {

std::optional<int> launchCommand(QStringList arguments)
{
    using namespace std::chrono_literals;
    platform::LaunchInstance instance = platform::LaunchInstance::ReuseRunning;
    if (arguments.value(0) == QLatin1String("--new")) {
        instance = platform::LaunchInstance::New;
        arguments.removeFirst();
    }
    if (arguments.size() != 1)
        return std::nullopt;
    const std::optional<platform::LaunchedApplication> launched = platform::launchApplication(arguments.first(), instance);
    if (!launched)
        return 1;
    // An application that was already running is not waited for. A new one that fails to join gets
    // status 1, and no pid is printed.
    if (!launched->wasRunning && !platform::waitForApplication(launched->pid, 30s)) {
        std::fprintf(stderr, "desktop: %s did not join the desktop\n", qPrintable(arguments.first()));
        return 1;
    }
    std::printf("%d\n", int(launched->pid));
    return 0;
}

} // namespace desktop
