#pragma once
// The waiting send of the event builder's events.

#include "platform/appleevents/NSAppleEventDescriptor.h"

// Sends the event and waits for its reply, up to the default time-out. The
// reply comes back as it came, an error number inside it included; nil when
// the send itself failed (the time-out too).
NSAppleEventDescriptorPtr sendWithImmediateReply(const NSAppleEventDescriptorPtr &event);
