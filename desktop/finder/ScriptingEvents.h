#pragma once
// The Finder's answers to the commands scripts and the workspace send it
// (platform/appleevents/ScriptingRegistry.h), on real items:
//
// - "core"/"delo": the item goes to the Trash of its volume; the reply is
//   the item in the Trash.
// - "core"/"move": the item goes into the folder "insh", never replacing
//   anything; the reply is the item in its new place.
// - "misc"/"mvis" and "misc"/"slct": a window on each item's folder (the
//   front-most one that shows it, or a new one) comes to the front with the
//   items selected.
// - "aevt"/"odoc": a folder opens in a window, an application is launched,
//   a document is opened by the application that takes it; with an
//   information window specifier, the item's information window opens.
//
// Items are "furl"s (or "alis" alias data). Every command checks all its
// items before it changes anything; a failure is answered with "errn" and
// a brief "errs", and changes nothing.

namespace finder {

class Finder;
class InformationWindows;
class DocumentOpener;

void installScriptingEventHandlers(Finder &finder, InformationWindows &informationWindows, DocumentOpener &opener);

// The stand-in desktop's own events that show what those commands did
// (desktop/contract/FinderInspectionEvents.h): the front window's selection
// and the information windows.
void installInspectionEventHandlers(Finder &finder, InformationWindows &informationWindows);

} // namespace finder
