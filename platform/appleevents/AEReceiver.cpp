#include "platform/appleevents/AEReceiver.h"

#include "AppleEventsAdaptor.h"
#include "platform/appleevents/AEFlatten.h"
#include "platform/appleevents/AETransport.h"
#include "platform/foundation/SystemLog.h"

#include <QDBusConnectionInterface>
#include <QDBusServer>
#include <QDir>

#include <unistd.h>

namespace platform {

namespace {

// Direct connections served at once; more are refused, so that no caller
// makes the application keep connections without bound.
constexpr int kMostDirectConnections = 32;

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
    // The session's own runtime folder, which only its user can enter; the
    // server's handshake admits callers of this user only.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    m_directServer = std::make_unique<QDBusServer>(QStringLiteral("unix:dir=") + folder);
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
    if (m_directConnections >= kMostDirectConnections) {
        QDBusConnection::disconnectFromPeer(connection.name());
        return;
    }
    auto *receiver = new AEReceiver(Channel::Direct, this);
    QDBusConnection peer(connection);
    if (!peer.registerObject(kAppleEventsObjectPath, receiver, QDBusConnection::ExportAdaptors)) {
        delete receiver;
        QDBusConnection::disconnectFromPeer(connection.name());
        return;
    }
    ++m_directConnections;
    // The caller went away: so does its receiver.
    const QString name = connection.name();
    peer.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                 QStringLiteral("Disconnected"), receiver, SLOT(deleteLater()));
    connect(receiver, &QObject::destroyed, this, [this, name] {
        --m_directConnections;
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
