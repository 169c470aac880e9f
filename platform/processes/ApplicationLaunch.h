#pragma once
// The workspace's launch of application bundles. A launched application
// learns its launcher's serial number (its "ParentPSN") from the environment
// variable kParentPSNVariable, which the launch sets when the launcher is an
// application (and removes otherwise) and the application clears at start.

#include "platform/foundation/MacTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace platform {

inline const QByteArray kParentPSNVariable = QByteArrayLiteral("FRESTLE_PARENT_PSN");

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

// Launches the bundle at an absolute path, or the bundle found for an
// identifier, with the calling application as its parent. Returns once the
// process is started (it joins the bus a little later: waitForApplication).
// With ReuseRunning, a running application of the same bundle path (or, for an
// identifier, the same identifier) is brought to the front instead. Nothing,
// with a log line, when there is no such bundle or it could not be started.
std::optional<LaunchedApplication> launchApplication(const QString &pathOrBundleIdentifier,
                                                     LaunchInstance instance = LaunchInstance::ReuseRunning);

// Waits, serving the run loop, until the process has announced itself as an
// application; nothing when it ended first or the time ran out.
std::optional<ProcessSerialNumber> waitForApplication(pid_t pid, std::chrono::milliseconds timeout);

} // namespace platform
