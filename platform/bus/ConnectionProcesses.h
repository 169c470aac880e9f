#pragma once
// The process behind each connection of the desktop bus. A connection
// belongs to one process for its whole life and the bus never hands its name
// out again, so the bus daemon is asked for the pid once; from then on the
// process's end is seen through a pidfd, without a round trip, and a serial
// number whose process has ended names no process at once.

#include "platform/foundation/MacTypes.h"

#include <optional>
#include <sys/types.h>

namespace platform {

// The pid of the process that owns the connection; nothing when the
// connection or its process has gone, or there is no desktop bus.
std::optional<pid_t> connectionProcessIdentifier(const ProcessSerialNumber &psn);

// For a caller that learnt from the bus itself that the connection has gone
// (a process that dropped its connection but lives on): the next look-up
// asks the bus daemon again.
void forgetConnectionProcess(const ProcessSerialNumber &psn);

// How many connections are remembered at most; each holds one descriptor.
constexpr int kRememberedConnectionProcesses = 64;

} // namespace platform
