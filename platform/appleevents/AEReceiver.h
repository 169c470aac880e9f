#pragma once
// The receiving end of the Apple Event transport: the object an application
// exports at /AppleEvents on the desktop bus. It admits events from callers of
// the same user only, drops malformed or oversized ones with an error reply,
// and hands the rest to the process's event handler (AETransport.h).

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>

#include <memory>
#include <optional>
#include <sys/types.h>

class QDBusServer;

namespace platform {

class AEReceiver : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    explicit AEReceiver(QObject *parent = nullptr);

    ~AEReceiver() override;

    // Exports the receiver on bus; false (with a log line) when the bus
    // refused the object.
    bool exportOn(QDBusConnection bus);

    // Also serves events on direct connections of callers of this user, at
    // an address in the session's private runtime folder that DirectAddress
    // tells; false when the session has no such folder, or (with a log line)
    // when no server could be made there.
    bool offerDirectConnections();

    enum class Verdict { Served, Refused, Malformed };
    struct Outcome {
        Verdict verdict;
        QByteArray reply; // when served
    };
    // The checks and the hand-over, apart from the bus: callerUid is the
    // sender's user as the bus daemon reports it, nothing when it could not.
    // An oversized event is malformed, whoever sent it.
    Outcome receive(const QByteArray &event, std::optional<uint> callerUid) const;

public slots:
    // Called by the generated adaptor for each incoming event.
    QByteArray Handle(const QByteArray &event);
    // The direct connections' address; empty without offerDirectConnections.
    QString DirectAddress() const { return m_directAddress; }

private:
    // A receiver of one direct connection, whose caller the connection's own
    // handshake has shown to be of this user.
    enum class Channel { Bus, Direct };
    AEReceiver(Channel channel, QObject *parent);
    void acceptDirect(const QDBusConnection &connection);
    std::optional<uint> callerUid();

    Channel m_channel = Channel::Bus;
    // Unique bus names are never reused, so a sender's user is asked once.
    QHash<QString, uint> m_uidOfSender;
    std::unique_ptr<QDBusServer> m_directServer;
    QString m_directAddress;
    int m_directConnections = 0;
    QHash<pid_t, int> m_directConnectionsOf;
};

} // namespace platform
