#pragma once
// Process serial numbers are the desktop bus's unique connection names: the
// bus names its connections ":MAJOR.MINOR" in connection order and never hands
// out a name twice, so a relaunched process gets a new number and a stale one
// names no process. MAJOR starts at 1, so {0, 0} and {0, 2} are never taken.

#include "platform/foundation/MacTypes.h"

#include <QString>

#include <compare>
#include <optional>

namespace platform {

// ":1.42" -> {1, 42}; nothing for a well-known name or a malformed one.
std::optional<ProcessSerialNumber> serialNumberOfBusName(const QString &uniqueName);

// {1, 42} -> ":1.42".
QString busNameOfSerialNumber(const ProcessSerialNumber &psn);

// Connection order: the order in which the bus handed out the names.
std::strong_ordering connectionOrder(const ProcessSerialNumber &a, const ProcessSerialNumber &b);

// The serial number's eight bytes (highLongOfPSN first, host byte order) as
// the memory image of one unsigned 64-bit number, and back.
quint64 packSerialNumber(const ProcessSerialNumber &psn);
ProcessSerialNumber unpackSerialNumber(quint64 packed);

// The serial number as one number with highLongOfPSN in the upper 32 bits,
// the form of the "ParentPSN" entry.
quint64 serialNumberValue(const ProcessSerialNumber &psn);
ProcessSerialNumber serialNumberFromValue(quint64 value);

} // namespace platform
