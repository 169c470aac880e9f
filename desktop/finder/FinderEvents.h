#pragma once
// The Apple Events the Finder answers about its windows: "core"/"crel" makes
// a Finder window ("kocl" type "brow"), "core"/"getd" and "core"/"setd" read
// and write a property ("pvew", "tbvi", "sbwi", "pbnd", "fvtg") of the window
// that an object specifier names by index. "fndr"/"fupd" (the update event)
// is accepted.

namespace finder {

class Finder;

void installFinderEventHandlers(Finder &finder);

} // namespace finder
