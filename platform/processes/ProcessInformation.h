#pragma once
// What the Process Manager tells about one process, gathered from the bus
// daemon (which connection is which pid) and from /proc (the executable, and
// the environment the process was started with).

#include "platform/foundation/MacTypes.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <sys/types.h>

namespace platform {

// The variable that hands a launched application its launcher's serial
// number (a bus name), read back from the environment it was started with.
inline const QByteArray kParentPSNVariable = QByteArrayLiteral("FRESTLE_PARENT_PSN");

// The pid of the connection; nothing when it has gone.
std::optional<pid_t> processIdentifier(const ProcessSerialNumber &psn);

// The information dictionary (keys in Processes.h); nothing when the
// connection has gone.
std::optional<QVariantMap> processInformation(const ProcessSerialNumber &psn);

// The ".app" folder enclosing an executable at X.app/Contents/MacOS/exe;
// nothing for an executable outside a bundle.
std::optional<QString> bundleOfExecutable(const QString &executablePath);

} // namespace platform
