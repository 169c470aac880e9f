#pragma once
// The events of the stand-in desktop's own class ("sdsk", see
// platform/appkit/WindowSnapshots.h) that the Finder answers for the
// `desktop finder` commands, with the keywords of their replies.

#include "platform/appkit/WindowSnapshots.h"

namespace finder {

// Reply: a list, front to back, of one record per window with kIndexKey
// ("long", from 1), kTargetKey ("utxt" path), and the window properties
// "pvew" ("enum"), "tbvi" ("bool"), "sbwi" ("long") and "pbnd" ("qdrt").
constexpr AEEventID kListWindowsEventID = fourCharCode("wind");
// Direct object: the item's file URL ("furl"). Appends it to the toolbar
// preference and shows it in every window.
constexpr AEEventID kAddToolbarItemEventID = fourCharCode("tbad");
// Reply: a list of records, one per toolbar item in order, with kNameKey
// and, for a file item, kPathKey ("utxt" each) or, for an item of the
// Finder's own, kIdentifierKey.
constexpr AEEventID kListToolbarItemsEventID = fourCharCode("tbls");
// Direct object: the name ("utxt") of the front window's toolbar button to
// click; errAENoSuchObject (-1728) when there is none.
constexpr AEEventID kClickToolbarItemEventID = fourCharCode("clik");

constexpr AEKeyword kIndexKey = fourCharCode("indx");
constexpr AEKeyword kTargetKey = fourCharCode("fvtg");
constexpr AEKeyword kNameKey = fourCharCode("pnam");
constexpr AEKeyword kPathKey = fourCharCode("ppth");
constexpr AEKeyword kIdentifierKey = fourCharCode("iden");

} // namespace finder
