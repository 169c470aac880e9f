#pragma once
// The Finder's answers to the stand-in desktop's own events (desktop/contract/FinderControlEvents.h):
// listing windows, adding and listing toolbar items, clicking a toolbar item.

namespace finder {

class Finder;

void installControlEventHandlers(Finder &finder);

} // namespace finder
