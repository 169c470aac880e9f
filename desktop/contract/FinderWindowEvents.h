#pragma once
// The Finder's window events as any application sends them: make a new
// window, and read ("getd") or write ("setd") a property of the front one.
// The `desktop finder` commands, the tests and the benchmarks send these;
// Frestle writes the same events with its event builder, and a test holds
// the two to the same bytes.

#include "platform/appleevents/AEDesc.h"
#include "platform/appleevents/AETransport.h"

#include <variant>

namespace desktop::contract {

// "core"/"crel" with "kocl" = type "brow".
AppleEvent makeWindowEvent(const ProcessSerialNumber &finder);

// "core"/"getd" with "----" = the front window's property; the target's
// read also asks for an alias ("rtyp" = type "alis").
AppleEvent getPropertyEvent(const ProcessSerialNumber &finder, DescType property);

// "core"/"setd" with "data" = the value, then "----" = the front window's
// property.
AppleEvent setPropertyEvent(const ProcessSerialNumber &finder, DescType property, const AEDesc &value);

// Sends and waits up to the time-out (in ticks, as AESendMessage takes it);
// the reply, or the error of the send or of the handler.
std::variant<AppleEvent, OSErr> sendAndWait(const AppleEvent &event, qint32 timeOutInTicks = kAEDefaultTimeout);

} // namespace desktop::contract
