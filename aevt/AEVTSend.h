#pragma once
// The waiting send of the event builder's events.

#include "platform/appleevents/NSAppleEventDescriptor.h"

// Sends the event and waits for its reply, up to the default time-out. The
// reply comes back as it came, an error number inside it included; nil when
// the send itself failed (the time-out too).
NSAppleEventDescriptorPtr sendWithImmediateReply(const NSAppleEventDescriptorPtr &event);

// The same send, telling in *status (never null) why it failed: noErr with a
// reply; errAETimeout, procNotFound, connectionInvalid, ... without one;
// errAENotAppleEvent for a nil event, which is never sent.
NSAppleEventDescriptorPtr sendWithImmediateReply(const NSAppleEventDescriptorPtr &event, OSStatus *status);
