#include "platform/appleevents/AEReceiver.h"

#include "AppleEventsAdaptor.h"
#include "platform/appleevents/AEFlatten.h"
#include "platform/appleevents/AETransport.h"
#include "platform/appleevents/DirectConnectionChecks.h"
#include "platform/foundation/PrivateFolders.h"
#include "platform/foundation/SystemLog.h"

#include <QDBusConnectionInterface>
#include <QDBusServer>
#include <QTimer>

#include <chrono>

#include <unistd.h>

namespace platform {

namespace {

// Direct connections served at once, in all and for one calling process;
// more are refused, so that no caller makes the application keep
// connections without bound, nor takes them all. A caller needs one.
constexpr int kMostDirectConnections = 32;
constexpr int kMostDirectConnectionsPerProcess = 4;

// A caller shows who it is in the first bytes it sends; one that has not
// within this time only holds a connection.
constexpr std::chrono::milliseconds kHandshakeTime = std::chrono::seconds(3);

// A caller that leaves this much of its replies unread is dropped: the
// replies would wait in this process's memory. Waiting senders read each
// reply before they send again.
constexpr qint64 kMostUnreadReplyBytes = kAEFlattenedSizeLimit;

// Larger messages are no event the receiver would take; the connection that
// brings one is dropped before the message is held. Room is left for the
// message's own header around the event.
constexpr qint64 kLargestDirectMessage = kAEFlattenedSizeLimit + 64 * 1024;

} // namespace

AEReceiver::AEReceiver(QObject *parent)
    : AEReceiver(Channel::Bus, parent)
{
}

AEReceiver::AEReceiver(Channel channel, QObject *parent)
    : QObject(parent), m_channel(channel)
{
    new AppleEventsAdaptor(this);
}

AEReceiver::~AEReceiver() = default;

bool AEReceiver::offerDirectConnections()
{
    // The session's own runtime folder, which only its user can enter (and
    // the only place senders take a direct connection from); the server's
    // handshake admits callers of this user only.
    const std::optional<QString> folder = privateRuntimeFolder();
    if (!folder)
        return false; // events come by the bus, as they would anyway
    m_directServer = std::make_unique<QDBusServer>(QStringLiteral("unix:dir=") + *folder);
    if (!m_directServer->isConnected()) {
        NSLogLine(QStringLiteral("Could not offer direct connections: ") + m_directServer->lastError().message());
        m_directServer.reset();
        return false;
    }
    m_directServer->setAnonymousAuthenticationAllowed(false);
    connect(m_directServer.get(), &QDBusServer::newConnection, this, &AEReceiver::acceptDirect);
    m_directAddress = m_directServer->address();
    return true;
}

void AEReceiver::acceptDirect(const QDBusConnection &connection)
{
    const std::optional<pid_t> caller = peerProcessOf(connection);
    if (!caller || m_directConnections >= kMostDirectConnections
        || m_directConnectionsOf.value(*caller) >= kMostDirectConnectionsPerProcess) {
        QDBusConnection::disconnectFromPeer(connection.name());
        return;
    }
    auto *receiver = new AEReceiver(Channel::Direct, this);
    QDBusConnection peer(connection);
    limitIncomingMessages(peer, kLargestDirectMessage);
    if (!peer.registerObject(kAppleEventsObjectPath, receiver, QDBusConnection::ExportAdaptors)) {
        delete receiver;
        QDBusConnection::disconnectFromPeer(connection.name());
        return;
    }
    ++m_directConnections;
    ++m_directConnectionsOf[*caller];
    // The caller went away, was too slow to show who it is, or was dropped:
    // so does its receiver, and the connection with it.
    const QString name = connection.name();
    peer.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                 QStringLiteral("Disconnected"), receiver, SLOT(deleteLater()));
    QTimer::singleShot(kHandshakeTime, receiver, [receiver, name] {
        if (!isAuthenticated(QDBusConnection(name)))
            receiver->deleteLater();
    });
    connect(receiver, &QObject::destroyed, this, [this, name, process = *caller] {
        --m_directConnections;
        if (--m_directConnectionsOf[process] == 0)
            m_directConnectionsOf.remove(process);
        QDBusConnection::disconnectFromPeer(name);
    });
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
    if (event.size() > kAEFlattenedSizeLimit)
        return {Verdict::Malformed, {}};
    if (!callerUid || *callerUid != ::getuid())
        return {Verdict::Refused, {}};
    std::optional<QByteArray> reply = handleFlattenedEvent(event);
    if (!reply)
        return {Verdict::Malformed, {}};
    return {Verdict::Served, std::move(*reply)};
}

QByteArray AEReceiver::Handle(const QByteArray &event)
{
    if (m_channel == Channel::Direct && unreadOutgoingBytes(connection()) > kMostUnreadReplyBytes) {
        deleteLater(); // and the connection with it
        setDelayedReply(true); // no reply to a caller that reads none
        return {};
    }
    // An oversized event is refused before the bus is asked who sent it: a
    // connection that holds it may read the bus's answer late.
    const Outcome outcome = receive(event, event.size() > kAEFlattenedSizeLimit ? std::nullopt : callerUid());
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
    if (m_channel == Channel::Direct)
        return ::getuid(); // the connection's handshake admitted this user only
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
