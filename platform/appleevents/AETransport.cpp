#include "platform/appleevents/AETransport.h"

#include "AppleEventsProxy.h"
#include "platform/appleevents/AEFlatten.h"
#include "platform/bus/ConnectionProcesses.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/SerialNumbers.h"

#include <QDBusConnectionInterface>
#include <QTimer>

#include <climits>
#include <memory>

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

    proxy.setTimeout(timeoutMilliseconds(timeOutInTicks));
    // A plain blocking call: a pending-call object and its watcher would cost
    // more than the rest of the send.
    const QDBusReply<QByteArray> answer = proxy.call(QDBus::Block, QStringLiteral("Handle"), event);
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
