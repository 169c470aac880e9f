#pragma once
// The desktop's session bus, which carries Apple Events and tells which
// applications run. Every platform service reaches the bus through here.

#include "platform/foundation/MacTypes.h"

#include <QDBusConnection>

#include <optional>

namespace platform {

// The connection to the bus named by DBUS_SESSION_BUS_ADDRESS. When that
// address changes (a test starts a fresh private desktop in the same process),
// the next call connects to the new bus. Check isConnected() on the result.
QDBusConnection desktopBus();

// Counts the connections desktopBus() has made: what a cache learnt of one
// bus (serial numbers, pids) is void once this has changed.
quint64 desktopBusGeneration();

// The calling process's own serial number: every process on the desktop bus
// has one, application or not. Nothing without a bus.
std::optional<ProcessSerialNumber> currentSerialNumber();

} // namespace platform
