#pragma once
// The two processes the toolkit addresses by itself: the program's own and
// the Finder, found by its bundle identifier in the process walk.

#include "platform/appleevents/FinderRegistry.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"
#include "platform/foundation/MacTypes.h"

#include <QString>

// Walks the processes from {0, 0} and stops at the first whose bundle
// identifier is exactly the Finder's; *psn then names it. False at the end of
// the walk, when *psn means nothing.
bool FinderProcessLookup(ProcessSerialNumber *psn);

// Whether psn names a running process whose bundle identifier is exactly
// (case included) the Finder's. A stale number names no process.
bool IsFinderProcess(const ProcessSerialNumber &psn);

// A "psn " address of {0, 2}, which the sender takes to mean itself.
NSAppleEventDescriptorPtr tnDescriptorWithProcessSerialNumberSelf();

// A "psn " address of the Finder found by a fresh lookup; nil without one.
NSAppleEventDescriptorPtr tnDescriptorWithProcessSerialNumberFinder();

// An event of the Finder's suite ("fndr") to the Finder, without parameters;
// without a Finder it has no address, so sending it fails.
NSAppleEventDescriptorPtr tnFinderAppleEventWithEventID(AEEventID eventID);
