#pragma once
// The desktop's session bus, which carries Apple Events and tells which
// applications run. Every platform service reaches the bus through here.

#include <QDBusConnection>

namespace platform {

// The connection to the bus named by DBUS_SESSION_BUS_ADDRESS. When that
// address changes (a test starts a fresh private desktop in the same process),
// the next call connects to the new bus. Check isConnected() on the result.
QDBusConnection desktopBus();

} // namespace platform
