#pragma once
// The quit event ("aevt"/"quit"), which asks an application to end: the one
// send shared by everything on the desktop that quits applications.

#include "platform/appleevents/AETransport.h"
#include "platform/foundation/MacTypes.h"

namespace platform {

// Sends the quit event to psn. With ReplyWait::WaitReply it waits for the
// reply up to the default time-out; the result is the send's, whatever the
// reply holds.
OSStatus sendQuitEvent(const ProcessSerialNumber &psn, ReplyWait wait);

// Asks every application of the desktop to quit, without waiting for any.
void quitEveryApplication();

} // namespace platform
