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
