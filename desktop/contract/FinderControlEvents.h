#pragma once
// The stand-in Finder's own events, of the stand-in desktop's class "sdsk"
// (platform/appkit/WindowSnapshots.h): what the `desktop finder` commands
// ask of it that has no counterpart in the Finder's scripting, and the
// records their replies carry.

#include "desktop/contract/WindowProperties.h"
#include "platform/appleevents/AEDesc.h"

#include <QList>
#include <QString>

#include <optional>

namespace desktop::contract {

// Reply: a list, front to back, of one window record per window.
constexpr AEEventID kListWindowsEventID = fourCharCode("wind");
// Direct object: the item's file URL ("furl"). Appends it to the toolbar
// preference and shows it in every window.
constexpr AEEventID kAddToolbarItemEventID = fourCharCode("tbad");
// Reply: a list of toolbar item records, in the toolbar's order.
constexpr AEEventID kListToolbarItemsEventID = fourCharCode("tbls");
// Direct object: the name ("utxt") of the front window's toolbar button to
// click; errAENoSuchObject (-1728) when there is none.
constexpr AEEventID kClickToolbarItemEventID = fourCharCode("clik");

// An event of the stand-in desktop's class to target, without parameters.
AppleEvent standInEvent(const ProcessSerialNumber &target, AEEventID eventID);

// A window as the list gives it: kIndexKey ("long", from 1), kTargetKey
// ("utxt" path) and the properties "pvew", "tbvi", "sbwi", "pbnd" as a read
// answers them.
struct ListedWindow {
    qint32 index = 0;
    WindowProperties properties;
};
AEDesc windowRecord(const ListedWindow &window);
std::optional<ListedWindow> listedWindowOfRecord(const AEDesc &record);

// A toolbar item: one of the Finder's own (its identifier), or a file item
// (its path and the name the toolbar shows).
struct ToolbarItem {
    QString identifier;
    QString path;
    QString name;

    friend bool operator==(const ToolbarItem &, const ToolbarItem &) = default;
};
AEDesc toolbarItemRecord(const ToolbarItem &item);
std::optional<ToolbarItem> toolbarItemOfRecord(const AEDesc &record);

// The items of a reply's direct object, a list; nothing when it has none.
std::optional<QList<AEDesc>> listOfReply(const AppleEvent &reply);

} // namespace desktop::contract
