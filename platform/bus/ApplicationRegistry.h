#pragma once
// Which connections of the desktop bus are applications, and which one is in
// front. An application owns the bus name kApplicationNamePrefix + its serial
// number; the front process owns kFrontProcessName, and the applications that
// were in front before it wait in that name's queue, so the bus itself brings
// the previous one forward when the front application ends.

#include "platform/foundation/MacTypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace platform {

inline const QString kApplicationNamePrefix = QStringLiteral("org.frestle.Application.");
inline const QString kFrontProcessName = QStringLiteral("org.frestle.FrontProcess");

// Announces the calling process as an application (it must have exported its
// Apple Event receiver first) and brings it to the front. False, with a log
// line, when the bus refused.
bool announceApplication();

// Whether the calling process has announced itself.
bool isAnnouncedApplication();

// The running applications in connection order; nothing when the bus cannot
// be asked.
std::optional<QList<ProcessSerialNumber>> runningApplications();

// The application that connected next after `after` ({0, 0}: the first),
// for a walk over the running applications. A walk from {0, 0} reads the name
// list once and steps through that copy; where the copy ends, a fresh list is
// read, so that an application that announced itself meanwhile is still
// found and the end of a walk is always the bus's. Nothing at the end; false
// in *busAvailable (may be null) when the bus cannot be asked.
std::optional<ProcessSerialNumber> nextRunningApplication(const ProcessSerialNumber &after, bool *busAvailable);

// Makes the calling application the front process. A background-only
// application ("LSBackgroundOnly" in its bundle's Info.plist) stays behind,
// which is no failure: it has no windows a front application would show.
bool claimFront();

// The front application, if any.
std::optional<ProcessSerialNumber> frontApplication();

} // namespace platform
