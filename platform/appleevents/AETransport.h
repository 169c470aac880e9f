#pragma once
// Moving flattened Apple Events between the applications of a desktop. An
// event goes to the target's /AppleEvents object on the desktop bus; a waiting
// send is a blocking call with the event's time-out. Events for the calling
// process itself never leave it.

#include "platform/appleevents/AEErrors.h"
#include "platform/bus/ProcessErrors.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// A receiver refused the sender.
constexpr OSErr errAEPrivilegeError = -10004;

// Time-outs in ticks (1/60 s), or one of these two.
constexpr qint32 kAEDefaultTimeout = -1;
constexpr qint32 kNoTimeOut = -2;

namespace platform {

inline const QString kAppleEventsObjectPath = QStringLiteral("/AppleEvents");
inline const QString kAppleEventsInterface = QStringLiteral("org.frestle.AppleEvents");
inline const QString kRefusedError = QStringLiteral("org.frestle.AppleEvents.Error.Refused");
inline const QString kMalformedError = QStringLiteral("org.frestle.AppleEvents.Error.Malformed");

// The default time-out in milliseconds: 60 s, or FRESTLE_AE_DEFAULT_TIMEOUT_MS
// when set (tests shorten it).
int defaultTimeoutMilliseconds();

enum class ReplyWait { NoReply, WaitReply };

// Sends a flattened event to target. With WaitReply it blocks until the reply
// (stored in *reply) or the time-out; with NoReply it returns once the bus has
// the event. {0, 2} and the caller's own serial number are served in-process.
OSErr sendFlattenedEvent(const ProcessSerialNumber &target, const QByteArray &event,
                         ReplyWait wait, qint32 timeOutInTicks, QByteArray *reply);

// Sends this process's waiting sends to target over a direct connection
// (AEReceiver::offerDirectConnections) instead of through the bus daemon,
// from now on and while the connection lasts: for a sender that sends one
// process many events in a row (Frestle and its Finder). Time-outs, the
// receiver's check of its caller and the errors stay the same; a send to a
// process whose connection has gone goes by the bus. False, with nothing
// changed, when the target offers no direct connection or it could not be
// made. Sends that do not wait always go by the bus, in order.
// The target's offer is taken only from a process of this user, for a
// socket of this user's in the session's private runtime folder on which
// that very process listens; any other offer is refused with a log line,
// once, and the target's events go on by the bus.
bool useDirectConnection(const ProcessSerialNumber &target);
bool hasDirectConnection(const ProcessSerialNumber &target);

// Calls served once target serves events again, for a sender whose send to
// it timed out: an empty event goes to it, which it answers (as malformed)
// when its run loop turns again. Also called when target has gone meanwhile.
// Runs on the run loop of context's thread, and not after context is gone.
void notifyWhenServing(const ProcessSerialNumber &target, QObject *context, std::function<void()> served);

// What the process does with an event it receives: the flattened reply, or
// nothing when the bytes are no well-formed event. Installed by the Apple
// Event dispatch; serves both the bus and in-process sends.
using FlattenedEventHandler = std::function<std::optional<QByteArray>(const QByteArray &event)>;
void setFlattenedEventHandler(FlattenedEventHandler handler);
std::optional<QByteArray> handleFlattenedEvent(const QByteArray &event);

} // namespace platform
