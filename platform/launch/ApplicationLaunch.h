#pragma once
// The workspace's launch of application bundles. A launched application
// learns its launcher's serial number (its "ParentPSN") from the environment
// variable kParentPSNVariable (ProcessInformation.h), which the launch sets
// when the launcher is an application (and removes otherwise) and the
// application clears at start.
//
// A launched application never holds its launcher's terminal or pipes, so a
// launcher whose output is read ends when it is done. Its standard output goes
// nowhere; its standard error, where the system log goes too, is the
// launching application's, or, when a tool launches it, the session's
// (sessionErrorDescriptor, PrivateSession.h), else nowhere.

#include "platform/foundation/MacTypes.h"
#include "platform/processes/ProcessInformation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace platform {


// Where applications are found by bundle identifier, in this order: the
// folders in FRESTLE_APPLICATION_PATH (colon-separated), ~/Applications,
// /Applications and the build's Applications folder. Each folder is searched
// with its direct subfolders (a "Utilities" folder, say).
QStringList applicationFolders();

// The first bundle with that identifier in the application folders.
std::optional<QString> findApplication(const QString &bundleIdentifier);

enum class LaunchInstance {
    ReuseRunning, // an application of that bundle that runs already is brought to the front instead
    New,          // always start another copy
};

struct LaunchedApplication {
    pid_t pid = 0;
    bool wasRunning = false;
};

struct LaunchOutcome {
    std::optional<LaunchedApplication> application;
    QString error; // why there is none, in words a user can act on
};

// Launches the bundle at a path (a relative one is taken from the current
// folder), or the bundle found for an identifier, with the calling
// application as its parent. Returns once the process is started (it joins
// the bus a little later: waitForApplication). With ReuseRunning, a running
// application of the same bundle path (or, for an identifier, the same
// identifier) is brought to the front instead. No application, with the
// reason, when there is no such bundle or it could not be started; nothing is
// logged, the caller decides what to report.
LaunchOutcome launchApplication(const QString &pathOrBundleIdentifier,
                                LaunchInstance instance = LaunchInstance::ReuseRunning);

// Waits, serving the run loop, until the process has announced itself as an
// application; nothing when it ended first or the time ran out.
std::optional<ProcessSerialNumber> waitForApplication(pid_t pid, std::chrono::milliseconds timeout);

} // namespace platform
