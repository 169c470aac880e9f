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

#include <optional>

namespace platform {

class AEReceiver : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    explicit AEReceiver(QObject *parent = nullptr);

    // Exports the receiver on bus; false (with a log line) when the bus
    // refused the object.
    bool exportOn(QDBusConnection bus);

    enum class Verdict { Served, Refused, Malformed };
    struct Outcome {
        Verdict verdict;
        QByteArray reply; // when served
    };
    // The checks and the hand-over, apart from the bus: callerUid is the
    // sender's user as the bus daemon reports it, nothing when it could not.
    Outcome receive(const QByteArray &event, std::optional<uint> callerUid) const;

public slots:
    // Called by the generated adaptor for each incoming event.
    QByteArray Handle(const QByteArray &event);

private:
    std::optional<uint> callerUid();

    // Unique bus names are never reused, so a sender's user is asked once.
    QHash<QString, uint> m_uidOfSender;
};

} // namespace platform
