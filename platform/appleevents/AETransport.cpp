#include "platform/appleevents/AETransport.h"

#include "AppleEventsProxy.h"
#include "platform/appleevents/AEFlatten.h"
#include "platform/appleevents/DirectConnectionChecks.h"
#include "platform/bus/ConnectionProcesses.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/PrivateSession.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/foundation/SystemLog.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include <unistd.h>

static_assert(platform::kBusMessageSizeLimit >= platform::kAEFlattenedSizeLimit + 64 * 1024,
              "the desktop's bus carries the largest event with its message's header");

namespace {

platform::FlattenedEventHandler &installedHandler()
{
    static platform::FlattenedEventHandler handler;
    return handler;
}

int timeoutMilliseconds(qint32 timeOutInTicks)
{
    if (timeOutInTicks == kNoTimeOut)
        return INT_MAX; // the bus library's "no time-out"
    if (timeOutInTicks <= 0)
        return platform::defaultTimeoutMilliseconds();
    return int(qMin<qint64>(qint64(timeOutInTicks) * 1000 / 60, INT_MAX - 1));
}

// Making a proxy costs a round trip to the bus daemon, as much as the call
// itself; programs send to one process many times in a row (the Finder), so
// the last one is kept.
AppleEventsProxy &proxyFor(const QDBusConnection &bus, const QString &destination)
{
    static std::unique_ptr<AppleEventsProxy> last;
    if (!last || last->service() != destination || last->connection().name() != bus.name())
        last = std::make_unique<AppleEventsProxy>(destination, platform::kAppleEventsObjectPath, bus);
    return *last;
}

// Direct connections to the processes this one asked for, of the current bus.
struct DirectRoute {
    ProcessSerialNumber target;
    QString connectionName;
    std::unique_ptr<AppleEventsProxy> proxy;
};

constexpr size_t kMostDirectRoutes = 8;

struct DirectRoutes {
    quint64 busGeneration = 0;
    std::vector<DirectRoute> routes;
    // Processes whose offer was refused: said once, not asked again.
    std::vector<ProcessSerialNumber> refused;
    int made = 0;

    ~DirectRoutes() { clear(); }
    void clear()
    {
        for (DirectRoute &route : routes) {
            route.proxy.reset();
            QDBusConnection::disconnectFromPeer(route.connectionName);
        }
        routes.clear();
        refused.clear();
    }

    bool hasRefused(const ProcessSerialNumber &target) const
    {
        return std::find(refused.begin(), refused.end(), target) != refused.end();
    }

    void refuse(const ProcessSerialNumber &target, const QString &busName, const QString &reason)
    {
        NSLogLine(QStringLiteral("Refused the direct connection that %1 offered: %2; its events go by the bus")
                      .arg(busName, reason));
        if (refused.size() >= kMostDirectRoutes)
            refused.erase(refused.begin());
        refused.push_back(target);
    }
};

DirectRoutes &directRoutes()
{
    static DirectRoutes routes;
    const quint64 generation = platform::desktopBusGeneration();
    if (routes.busGeneration != generation) {
        routes.clear(); // another bus: its numbers name other processes
        routes.busGeneration = generation;
    }
    return routes;
}

// The route to target while its connection lasts; a route whose connection
// has gone is dropped.
AppleEventsProxy *directProxyFor(const ProcessSerialNumber &target)
{
    DirectRoutes &routes = directRoutes();
    const auto route = std::find_if(routes.routes.begin(), routes.routes.end(),
                                    [&](const DirectRoute &r) { return r.target == target; });
    if (route == routes.routes.end())
        return nullptr;
    // A process that has ended may not have been seen to close yet.
    if (route->proxy->connection().isConnected() && platform::connectionProcessIdentifier(target))
        return route->proxy.get();
    route->proxy.reset();
    QDBusConnection::disconnectFromPeer(route->connectionName);
    routes.routes.erase(route);
    return nullptr;
}

bool isCallingProcess(const ProcessSerialNumber &target)
{
    if (target == ProcessSerialNumber{kNoProcess, kCurrentProcess})
        return true;
    return platform::currentSerialNumber() == target;
}

OSErr sendToCallingProcess(const QByteArray &event, platform::ReplyWait wait, QByteArray *reply)
{
    if (!installedHandler())
        return procNotFound; // a process that serves no events, a tool for one
    if (wait == platform::ReplyWait::NoReply) {
        // Handed over now, handled when the run loop next turns, as for any
        // other receiver.
        QTimer::singleShot(0, [event] { platform::handleFlattenedEvent(event); });
        return noErr;
    }
    std::optional<QByteArray> answer = platform::handleFlattenedEvent(event);
    if (!answer)
        return errAECorruptData;
    if (reply)
        *reply = std::move(*answer);
    return noErr;
}

// A call that got no answer either timed out or lost its target: the bus says
// "no reply" for both.
OSErr errorOfMissingReply(QDBusConnection &bus, const QString &target)
{
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(target);
    return running.isValid() && running.value() ? errAETimeout : connectionInvalid;
}

OSErr errorOfReply(QDBusConnection &bus, const QString &target, const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return procNotFound; // gone, or a connection that is no application
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return errorOfMissingReply(bus, target);
    default:
        break;
    }
    if (error.name() == platform::kRefusedError)
        return errAEPrivilegeError;
    if (error.name() == platform::kMalformedError)
        return errAECorruptData;
    return connectionInvalid;
}

} // namespace

namespace platform {

int defaultTimeoutMilliseconds()
{
    bool ok = false;
    const int configured = qEnvironmentVariableIntValue("FRESTLE_AE_DEFAULT_TIMEOUT_MS", &ok);
    return ok && configured > 0 ? configured : 60 * 1000;
}

OSErr sendFlattenedEvent(const ProcessSerialNumber &target, const QByteArray &event,
                         ReplyWait wait, qint32 timeOutInTicks, QByteArray *reply)
{
    if (target == ProcessSerialNumber{kNoProcess, kNoProcess})
        return procNotFound;
    if (isCallingProcess(target))
        return sendToCallingProcess(event, wait, reply);

    QDBusConnection bus = desktopBus();
    if (!bus.isConnected())
        return connectionInvalid;
    const QString destination = busNameOfSerialNumber(target);
    AppleEventsProxy &proxy = proxyFor(bus, destination);

    if (wait == ReplyWait::NoReply) {
        // The bus drops an unanswered call to a name that is gone without
        // telling us, so ask first: a send to a process that has gone fails.
        const QDBusReply<bool> running = bus.interface()->isServiceRegistered(destination);
        if (!running.isValid())
            return connectionInvalid;
        if (!running.value())
            return procNotFound;
        const QDBusMessage sent = proxy.call(QDBus::NoBlock, QStringLiteral("Handle"), event);
        return sent.type() == QDBusMessage::ErrorMessage ? errorOfReply(bus, destination, QDBusError(sent))
                                                          : noErr;
    }

    AppleEventsProxy *direct = directProxyFor(target);
    AppleEventsProxy &channel = direct ? *direct : proxy;
    channel.setTimeout(timeoutMilliseconds(timeOutInTicks));
    // A plain blocking call: a pending-call object and its watcher would cost
    // more than the rest of the send.
    const QDBusReply<QByteArray> answer = channel.call(QDBus::Block, QStringLiteral("Handle"), event);
    if (!answer.isValid()) {
        const OSErr error = errorOfReply(bus, destination, answer.error());
        // The bus says the connection is gone, whatever its process does.
        if (error == procNotFound || error == connectionInvalid)
            forgetConnectionProcess(target);
        return error;
    }
    if (reply)
        *reply = answer.value();
    return noErr;
}

bool useDirectConnection(const ProcessSerialNumber &target)
{
    if (hasDirectConnection(target) || isCallingProcess(target))
        return hasDirectConnection(target);
    DirectRoutes &routes = directRoutes();
    if (routes.hasRefused(target))
        return false;
    QDBusConnection bus = desktopBus();
    if (!bus.isConnected())
        return false;
    // Whatever answers is asked only when it runs as this user, and its
    // address is taken only when it names this user's socket, held by the
    // very process the bus names.
    const QString destination = busNameOfSerialNumber(target);
    const QDBusReply<uint> uid = bus.interface()->serviceUid(destination);
    const std::optional<pid_t> pid = connectionProcessIdentifier(target);
    if (!uid.isValid() || uid.value() != ::getuid() || !pid)
        return false;
    AppleEventsProxy &proxy = proxyFor(bus, destination);
    proxy.setTimeout(defaultTimeoutMilliseconds());
    const QDBusReply<QString> offered = proxy.call(QDBus::Block, QStringLiteral("DirectAddress"));
    if (!offered.isValid() || offered.value().isEmpty())
        return false;
    const DirectAddressCheck address = checkDirectAddress(offered.value());
    if (!address.address) {
        routes.refuse(target, destination, address.refusal);
        return false;
    }
    const QString name = QStringLiteral("platform-direct-%1").arg(++routes.made);
    QDBusConnection peer = QDBusConnection::connectToPeer(*address.address, name);
    if (!peer.isConnected() || !isPeerConnectionOf(peer, *pid)) {
        if (peer.isConnected())
            routes.refuse(target, destination, QStringLiteral("another process listens on its socket"));
        QDBusConnection::disconnectFromPeer(name);
        return false;
    }
    if (routes.routes.size() >= kMostDirectRoutes) {
        routes.routes.front().proxy.reset();
        QDBusConnection::disconnectFromPeer(routes.routes.front().connectionName);
        routes.routes.erase(routes.routes.begin());
    }
    routes.routes.push_back({target, name, std::make_unique<AppleEventsProxy>(QString(), kAppleEventsObjectPath, peer)});
    return true;
}

bool hasDirectConnection(const ProcessSerialNumber &target)
{
    return directProxyFor(target) != nullptr;
}

void notifyWhenServing(const ProcessSerialNumber &target, QObject *context, std::function<void()> served)
{
    QDBusConnection bus = desktopBus();
    QDBusMessage probe = QDBusMessage::createMethodCall(busNameOfSerialNumber(target), kAppleEventsObjectPath,
                                                       kAppleEventsInterface, QStringLiteral("Handle"));
    probe << QByteArray();
    // No time-out: the answer is whenever the target runs again; the bus
    // answers in its place when it goes.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(probe, INT_MAX), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, served = std::move(served)] {
        watcher->deleteLater();
        served();
    });
}

void setFlattenedEventHandler(FlattenedEventHandler handler)
{
    installedHandler() = std::move(handler);
}

std::optional<QByteArray> handleFlattenedEvent(const QByteArray &event)
{
    const FlattenedEventHandler &handler = installedHandler();
    if (!handler || event.size() > kAEFlattenedSizeLimit)
        return std::nullopt;
    return handler(event);
}

} // namespace platform
