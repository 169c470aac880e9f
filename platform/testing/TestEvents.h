#pragma once
// Small helpers for tests that send events and look at processes.

#include "platform/appleevents/AEDesc.h"

#include <QList>
#include <QString>

namespace platform::testing {

// The direct object of a reply as a signed 32-bit number; 0 when absent.
qint32 directLong(const AppleEvent &reply);

// The walk of the Process Manager, whole.
QList<ProcessSerialNumber> processWalk();

// Whether the serial number still names a running process.
bool isRunning(const ProcessSerialNumber &psn);

} // namespace platform::testing
