#pragma once
// Moving flattened Apple Events between the applications of a desktop. An
// event goes to the target's /AppleEvents object on the desktop bus; a waiting
// send is a blocking call with the event's time-out. Events for the calling
// process itself never leave it.

#include "platform/foundation/MacTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The Apple Event Manager's results of a send.
constexpr OSErr procNotFound = -600;        // no such process
constexpr OSErr connectionInvalid = -609;   // the target went away while we waited, or no bus
constexpr OSErr errAECorruptData = -1702;   // the receiver could not read the event
constexpr OSErr errAEEventNotHandled = -1708;
constexpr OSErr errAEUnknownSendMode = -1710;
constexpr OSErr errAETimeout = -1712;
constexpr OSErr errAEPrivilegeError = -10004; // the receiver refused the sender

// Time-outs in ticks (1/60 s), or one of these two.
constexpr qint32 kAEDefaultTimeout = -1;
constexpr qint32 kNoTimeOut = -2;

namespace platform {

inline const QString kAppleEventsObjectPath = QStringLiteral("/AppleEvents");
inline const QString kAppleEventsInterface = QStringLiteral("org.frestle.AppleEvents");
inline const QString kRefusedError = QStringLiteral("org.frestle.AppleEvents.Error.Refused");
inline const QString kMalformedError = QStringLiteral("org.frestle.AppleEvents.Error.Malformed");

// A receiver drops anything larger with kMalformedError.
constexpr qsizetype kMaxFlattenedEventSize = 4 * 1024 * 1024;

// The default time-out in milliseconds: 60 s, or FRESTLE_AE_DEFAULT_TIMEOUT_MS
// when set (tests shorten it).
int defaultTimeoutMilliseconds();

enum class ReplyWait { NoReply, WaitReply };

// Sends a flattened event to target. With WaitReply it blocks until the reply
// (stored in *reply) or the time-out; with NoReply it returns once the bus has
// the event. {0, 2} and the caller's own serial number are served in-process.
OSErr sendFlattenedEvent(const ProcessSerialNumber &target, const QByteArray &event,
                         ReplyWait wait, qint32 timeOutInTicks, QByteArray *reply);

// What the process does with an event it receives: the flattened reply, or
// nothing when the bytes are no well-formed event. Installed by the Apple
// Event dispatch; serves both the bus and in-process sends.
using FlattenedEventHandler = std::function<std::optional<QByteArray>(const QByteArray &event)>;
void setFlattenedEventHandler(FlattenedEventHandler handler);
std::optional<QByteArray> handleFlattenedEvent(const QByteArray &event);

} // namespace platform
