#pragma once
// Process serial numbers carried as numbers, the front, current and Finder's
// process, and quitting a process with the quit event. A packed number is the
// serial number's eight bytes taken as the memory image of one unsigned 64-bit
// value, so its value depends on the machine's byte order: it never leaves the
// process that made it. nullopt plays the Mac's nil.

#include "platform/foundation/MacTypes.h"

#include <QtGlobal>

#include <optional>

namespace TNAppUtils {

using PackedSerialNumber = quint64;

PackedSerialNumber QFAProcessSerialNumber(ProcessSerialNumber psn);

// Each nullopt when the Process Manager reports an error.
std::optional<PackedSerialNumber> QFAProcessSerialNumberGetFront();
std::optional<PackedSerialNumber> QFAProcessSerialNumberGetCurrent();
// The first process in the walk whose bundle identifier is the Finder's.
std::optional<PackedSerialNumber> QFAProcessSerialNumberGetFinder();

// False for nil, else whether the Process Manager took the request.
bool QFAProcessSerialNumberSetFront(std::optional<PackedSerialNumber> packed);

// Sends the quit event and then checks up to 20 times, 0.2 s apart, whether
// the process has gone. False for nil, a failed send (at once) or a process
// still there after the last check. Blocks the caller throughout.
bool QFAProcessSerialNumberQuit(std::optional<PackedSerialNumber> packed);

// The quit event ("aevt"/"quit"), waiting for the reply up to the default
// time-out. True when the send succeeded, whatever the reply holds.
bool QFASendQuitEvent(const ProcessSerialNumber *psn);

} // namespace TNAppUtils
