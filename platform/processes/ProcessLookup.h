#pragma once
// The running applications as the Process Manager's walk finds them, each
// with its information dictionary, and the first one with a given bundle.

#include "platform/foundation/MacTypes.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {

struct RunningApplication {
    ProcessSerialNumber psn;
    QVariantMap information; // keys in Processes.h
};

// In walk order; an application that ends during the walk is left out.
QList<RunningApplication> runningApplicationList();

// The first application in the walk whose bundle identifier is exactly
// (case included) identifier.
std::optional<ProcessSerialNumber> firstApplicationWithBundleIdentifier(const QString &identifier);

// The first application in the walk that runs from the bundle at path.
std::optional<ProcessSerialNumber> firstApplicationWithBundlePath(const QString &path);

} // namespace platform
