#pragma once
// The Apple Events the Finder answers about its windows: "core"/"crel" makes
// a Finder window ("kocl" type "brow"), "core"/"getd" and "core"/"setd" read
// and write a property ("pvew", "tbvi", "sbwi", "pbnd", "fvtg") of the window
// that an object specifier names by index. "fndr"/"fupd" (the update event)
// is accepted.

#include "platform/appleevents/AEDesc.h"

namespace finder {

constexpr OSErr errAENoSuchObject = -1728;
constexpr OSErr errAEEventFailed = -10000;

class Finder;
class FinderWindow;

void installFinderEventHandlers(Finder &finder);

// A window property as "getd" answers it; errAECantHandleClass for a
// property the Finder does not have.
OSErr windowProperty(const FinderWindow &window, FourCharCode property, AEDesc &result);

} // namespace finder
