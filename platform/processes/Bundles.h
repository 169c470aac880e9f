#pragma once
// The few facts the Process Manager and the workspace read from an
// application bundle's Contents/Info.plist.

#include <QString>

#include <optional>

namespace platform {

// "CFBundleIdentifier", when the bundle has one.
std::optional<QString> bundleIdentifier(const QString &bundlePath);

// Contents/MacOS/ and "CFBundleExecutable", or else the bundle's name without
// ".app"; nothing when there is no such executable file.
std::optional<QString> bundleExecutable(const QString &bundlePath);

} // namespace platform
