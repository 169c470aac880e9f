#pragma once
// The subcommands of the desktop program. Each takes the arguments after its
// name and returns the exit status, or nothing when the arguments are wrong.

#include <QStringList>

#include <optional>

namespace desktop {

// run [--home DIR] -- CMD [ARG...]: CMD inside a private desktop; CMD's status.
std::optional<int> runCommand(QStringList arguments);

// ps --json: the applications of the current desktop.
std::optional<int> psCommand(QStringList arguments);

// launch [--new] PATH-OR-BUNDLE-ID: prints the pid of the launched (or
// running) application once it is on the bus.
std::optional<int> launchCommand(QStringList arguments);

} // namespace desktop
