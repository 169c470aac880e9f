#pragma once
// Why the calling thread's last File Manager call failed. The calls answer
// the Mac's result codes, which say little ("permErr"); the reason in words
// stays here for whoever must tell a user, as errno does for POSIX calls.

#include "platform/foundation/MacTypes.h"

#include <QString>

namespace platform {

// The reason of the calling thread's last failure recorded by failWith
// (empty when none was recorded since the thread started).
QString fileManagerFailureReason();

// Records the reason for the calling thread and answers the code.
OSErr failWith(OSErr code, const QString &reason);

// The File Manager's code for an errno value.
OSErr osErrOfErrno(int error);

// failWith the code of an errno value and the reason "what: strerror".
OSErr failWithErrno(int error, const QString &what);

} // namespace platform
