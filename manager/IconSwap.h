#pragma once
// The icon swap: a copy of Frestle names its icon in its information
// property list under "CFBundleIconFile", "frestle1" or "frestle2". The swap
// rewrites that one value to the other name, in the file's own format,
// touches the bundle so that its modification date changes, and reveals it
// in the Finder. Each step runs only when the one before it succeeded; a
// failure is a beep and one line, also kept for the window.

#include "manager/FailureReport.h"

#include <QString>

#include <functional>

namespace manager {

inline const QString kTouchProgram = QStringLiteral("/usr/bin/touch");

// reveal is QFAPathRevealInFinder; without one the last step fails as a
// reveal that did not happen ("Could not reveal in Finder.").
void swapIcon(const QString &bundlePath, const std::function<bool(const QString &path)> &reveal, FailureReport &failures);

} // namespace manager
