#include "platform/appleevents/AEReceiver.h"

#include "AppleEventsAdaptor.h"
#include "platform/appleevents/AEFlatten.h"
#include "platform/appleevents/AETransport.h"
#include "platform/foundation/SystemLog.h"

#include <QDBusConnectionInterface>

#include <unistd.h>

namespace platform {

AEReceiver::AEReceiver(QObject *parent)
    : QObject(parent)
{
    new AppleEventsAdaptor(this);
}

bool AEReceiver::exportOn(QDBusConnection bus)
{
    if (!bus.registerObject(kAppleEventsObjectPath, this, QDBusConnection::ExportAdaptors)) {
        NSLogLine(QStringLiteral("Could not export the Apple Event receiver: ") + bus.lastError().message());
        return false;
    }
    return true;
}

AEReceiver::Outcome AEReceiver::receive(const QByteArray &event, std::optional<uint> callerUid) const
{
    if (!callerUid || *callerUid != ::getuid())
        return {Verdict::Refused, {}};
    if (event.size() > kAEFlattenedSizeLimit)
        return {Verdict::Malformed, {}};
    std::optional<QByteArray> reply = handleFlattenedEvent(event);
    if (!reply)
        return {Verdict::Malformed, {}};
    return {Verdict::Served, std::move(*reply)};
}

QByteArray AEReceiver::Handle(const QByteArray &event)
{
    const Outcome outcome = receive(event, callerUid());
    switch (outcome.verdict) {
    case Verdict::Served:
        return outcome.reply;
    case Verdict::Refused:
        sendErrorReply(kRefusedError, QStringLiteral("Apple Events are accepted from the same user only"));
        break;
    case Verdict::Malformed:
        sendErrorReply(kMalformedError, QStringLiteral("Not a well-formed Apple Event"));
        break;
    }
    return {};
}

std::optional<uint> AEReceiver::callerUid()
{
    if (!calledFromDBus())
        return std::nullopt;
    const QString sender = message().service();
    if (const auto known = m_uidOfSender.constFind(sender); known != m_uidOfSender.cend())
        return *known;
    const QDBusReply<uint> uid = connection().interface()->serviceUid(sender);
    if (!uid.isValid())
        return std::nullopt;
    m_uidOfSender.insert(sender, uid.value());
    return uid.value();
}

} // namespace platform
