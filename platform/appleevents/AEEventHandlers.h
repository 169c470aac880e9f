#pragma once
// The application's table of Apple Event handlers, keyed by event class and
// ID, and the dispatch of received events to it. A handler fills in the reply
// event; a non-zero result is put into the reply under keyErrorNumber for the
// sender to find. An event without a handler is answered with
// errAEEventNotHandled.

#include "platform/appleevents/AEDesc.h"

#include <functional>

using AEEventHandler = std::function<OSErr(const AppleEvent &event, AppleEvent &reply)>;

// Installs or replaces the handler for the class and ID; typeWildCard ("****")
// as the ID catches every ID of the class that has no handler of its own.
OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandler handler);

// errAEHandlerNotFound when there was none.
OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID);

namespace platform {

// Runs the handler for event and returns the reply event ("aevt"/"ansr" with
// the event's return and transaction IDs).
AppleEvent dispatchAppleEvent(const AppleEvent &event);

// Makes the process serve the events it receives (from the bus or from
// itself) with the table above.
void serveAppleEvents();

} // namespace platform
