#pragma once
// Applications by name, as a script's "tell application \"NAME\"" names
// them: the name of the bundle without ".app".

#include "platform/foundation/MacTypes.h"

#include <QString>

#include <optional>

namespace platform {

// The first running application (in the walk's order) whose bundle is
// NAME.app; a name that differs only in case counts when no exact one runs.
std::optional<ProcessSerialNumber> runningApplicationNamed(const QString &name);

// The bundle NAME.app in the application folders (applicationFolders(),
// each with its direct subfolders), the first exact match, else the first
// that differs only in case.
std::optional<QString> findApplicationNamed(const QString &name);

} // namespace platform
