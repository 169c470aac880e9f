#pragma once
// The commands of the desktop program. Each takes the arguments after its
// name and returns the exit status (CommandLine.h).

#include <QStringList>

namespace desktop {

// run [--home DIR] [--screens CONFIGURATION] [--] COMMAND [ARGUMENT...]
int runCommand(const QStringList &arguments);
// ps [--json]
int psCommand(const QStringList &arguments);
// launch [--new] BUNDLE
int launchCommand(const QStringList &arguments);
// finder open | windows | set | wait | click | toolbar ...
int finderCommand(const QStringList &arguments);
// screenshot FILE
int screenshotCommand(const QStringList &arguments);
// ui APP [click NAME | select [TEXT...]]
int uiCommand(const QStringList &arguments);
// osascript [-e LINE]... [FILE]
int osascriptCommand(const QStringList &arguments);

} // namespace desktop
