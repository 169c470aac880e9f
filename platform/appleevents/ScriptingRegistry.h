#pragma once
// The Apple Events that scripts send to the desktop's applications: the
// commands of the Finder, System Preferences and System Events that the
// system's scripts use, and the call of a script's own handler. The script
// engine sends them; the applications answer them. Every reply that fails
// carries keyErrorNumber ("errn") and, when the application has words for
// it, keyErrorString ("errs", "utxt": a brief message such as
// "Can’t get folder \"x\".").
//
// Items travel as "furl" descriptors (a file URL, UTF-8, percent-encoded);
// an application answers with the item in its place as a "furl" too.

#include "platform/foundation/MacTypes.h"

// Finder: "core"/"delo", direct object an item. Moves it to the Trash of its
// volume; the reply's direct object is the item in the Trash.
constexpr AEEventID kAEDelete = fourCharCode("delo");
// Finder: "core"/"move", direct object an item, keyAEInsertHere the folder.
// The reply's direct object is the item in its new place; nothing is ever
// overwritten.
constexpr AEEventID kAEMove = fourCharCode("move");
constexpr AEKeyword keyAEInsertHere = fourCharCode("insh");

// Finder: "aevt"/"odoc", direct object an item or a list of items: a folder
// opens in a window, an application is launched, a document is opened with
// its application. With the direct object an object specifier
// {form "prop", want "prop", seld type "iwnd", from <item>}, it opens the
// item's information window.
constexpr AEEventID kAEOpenDocuments = fourCharCode("odoc");
constexpr DescType pInformationWindow = fourCharCode("iwnd");

// Finder: "misc"/"mvis" (reveal) and "misc"/"slct" (select), direct object an
// item or a list of items: a window on the parent folder with the items
// selected. "misc"/"actv" (AERegistry.h) brings the application forward.
constexpr AEEventID kAEMakeObjectsVisible = fourCharCode("mvis");
constexpr AEEventID kAESelect = fourCharCode("slct");

// Finder: "core"/"cnte" with keyAEObjectClass "brow" answers how many
// windows it has. A window is named by {form "indx", want "brow", seld its
// index from 1 (the front one), from null}; its property "pnam" is its name,
// the folder's as its title shows it. Every window is the ordinal "all ".
constexpr AEEventID kAECountElements = fourCharCode("cnte");
constexpr DescType pName = fourCharCode("pnam");
constexpr DescType typeAbsoluteOrdinal = fourCharCode("abso");
constexpr FourCharCode kAEAll = fourCharCode("all ");

// The missing value, as a type ("type" "msng").
constexpr DescType cMissingValue = fourCharCode("msng");

// System Preferences: the current pane is the application's property
// "xpcp"; a pane is named by {form "name", want "xppb", seld "utxt" name,
// from null}. "core"/"setd" with keyAEData such a pane sets it; "core"/"getd"
// answers it, or the missing value before any pane was shown.
constexpr DescType pCurrentPane = fourCharCode("xpcp");
constexpr DescType cPreferencePane = fourCharCode("xppb");
constexpr FourCharCode formName = fourCharCode("name");

// System Events: "aevt"/"logo" ends the desktop session as a log-out does.
constexpr AEEventID kAELogOut = fourCharCode("logo");

// A call of a script's handler: "ascr"/"psbr" with keyASSubroutineName the
// handler's name ("utxt") and keyDirectObject a list of its parameters.
constexpr AEEventClass kASAppleScriptSuite = fourCharCode("ascr");
constexpr AEEventID kASSubroutineEvent = fourCharCode("psbr");
constexpr AEKeyword keyASSubroutineName = fourCharCode("snam");
