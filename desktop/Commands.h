#pragma once
// The subcommands of the desktop program. Each takes the arguments after its
// name and returns the exit status, or nothing when the arguments are wrong.

#include <QStringList>

#include <optional>

namespace desktop {

// run [--home DIR] [--screens CONFIGURATION] -- CMD [ARG...]: CMD inside a
// private desktop, with its Finder started; CMD's status. A configuration
// the screens cannot take is reported with status 2. Without a display and
// a configuration the desktop has one 1440x900 screen.
std::optional<int> runCommand(QStringList arguments);

// ps --json: the applications of the current desktop.
std::optional<int> psCommand(QStringList arguments);

// launch [--new] PATH-OR-BUNDLE-ID: prints the pid of the launched (or
// running) application once it is on the bus.
std::optional<int> launchCommand(QStringList arguments);

// finder open PATH | windows | set [--view CODE] [--toolbar yes|no]
// [--sidebar N] [--bounds T,L,B,R] | toolbar add PATH | toolbar list |
// click NAME: the desktop's Finder, through Apple Events.
std::optional<int> finderCommand(QStringList arguments);

// screenshot FILE.png: the desktop's screens with every application's
// windows, as PNG.
std::optional<int> screenshotCommand(QStringList arguments);

} // namespace desktop
