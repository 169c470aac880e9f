#pragma once
// What the tests of hostile and faulty peers look at from outside a
// process: its memory, the bytes waiting in its sockets, and the bare bus
// call that carries an Apple Event, with any bytes at all in it.

#include "platform/foundation/MacTypes.h"

#include <QByteArray>
#include <QDBusMessage>

#include <optional>
#include <sys/types.h>

namespace desktop::testing {

// A field of /proc/PID/status in KiB ("VmHWM" the peak resident memory,
// "VmRSS" the current); nothing when the process or the field is gone.
std::optional<qint64> memoryKiB(pid_t pid, const char *field);

// The bytes that wait, unread, in the process's sockets (so a request has
// reached a process that does not read it); nothing when they cannot be
// looked at.
std::optional<qint64> bytesWaitingIn(pid_t pid);

// Calls the Apple Event method of the application with these bytes as the
// event, as any client of the bus can, and waits up to timeoutMs.
QDBusMessage callAppleEventMethod(const ProcessSerialNumber &target, const QByteArray &bytes, int timeoutMs);

// The process id of an application.
std::optional<pid_t> pidOf(const ProcessSerialNumber &psn);

} // namespace desktop::testing
