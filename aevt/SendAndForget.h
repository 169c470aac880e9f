#pragma once
// The send that does not wait: the event is handed to the platform and the
// target handles it in its own time.

#include "platform/appleevents/NSAppleEventDescriptor.h"

// True when the platform took the event (the target runs); nothing is known
// of what the target makes of it.
bool tnSend(const NSAppleEventDescriptorPtr &event);
