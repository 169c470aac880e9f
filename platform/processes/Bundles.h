#pragma once
// The few facts the Process Manager and the workspace read from an
// application bundle's Contents/Info.plist.

#include <QString>

#include <optional>

namespace platform {

// "CFBundleIdentifier", when the bundle has one.
std::optional<QString> bundleIdentifier(const QString &bundlePath);

struct BundleExecutable {
    QString path;    // empty when there is none to start
    QString problem; // then why, in words a user can act on
};

// Contents/MacOS/ and "CFBundleExecutable", or else the bundle's name without
// ".app"; when there is no such executable file, which cause it is: no
// Info.plist, a broken one, no executable named, or one that cannot run.
BundleExecutable bundleExecutable(const QString &bundlePath);

} // namespace platform
