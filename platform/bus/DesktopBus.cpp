#include "platform/bus/DesktopBus.h"

#include "platform/bus/SerialNumbers.h"

namespace {

quint64 generation = 0;

} // namespace

namespace platform {

QDBusConnection desktopBus()
{
    // A named connection per address, not QDBusConnection::sessionBus(): the
    // latter is fixed for the life of the process.
    static QString connectedAddress;
    static QString connectionName;
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address != connectedAddress || connectionName.isEmpty()) {
        // Qt lets go of a connection the bus refused (one beyond the bus's
        // bounds) without closing it, which the D-Bus library would take for
        // a fault of the program and abort it; the refusal is an error of
        // the connection instead, for the caller to report.
        if (!qEnvironmentVariableIsSet("DBUS_FATAL_WARNINGS"))
            qputenv("DBUS_FATAL_WARNINGS", "0");
        if (!connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(connectionName);
        connectionName = QStringLiteral("platform-desktop-bus-%1").arg(++generation);
        connectedAddress = address;
        return QDBusConnection::connectToBus(address, connectionName);
    }
    return QDBusConnection(connectionName);
}

quint64 desktopBusGeneration()
{
    desktopBus(); // follows a changed address first
    return generation;
}

std::optional<ProcessSerialNumber> currentSerialNumber()
{
    const QDBusConnection bus = desktopBus();
    if (!bus.isConnected())
        return std::nullopt;
    return serialNumberOfBusName(bus.baseService());
}

} // namespace platform
