#pragma once
// More of the stand-in Finder's own events (class "sdsk", as in
// FinderControlEvents.h): what a user sees of its scripting commands, for
// the tests and the desktop's own tools to read back. The Finder's
// selection and its information windows have no window event of their own.

#include "platform/appleevents/AEDesc.h"

#include <QList>
#include <QString>

#include <optional>

namespace desktop::contract {

// Reply: a list of the "furl"s of the items selected in the front Finder
// window, in the window's order; errAENoSuchObject (-1728) without windows.
constexpr AEEventID kSelectionEventID = fourCharCode("wsel");

// Reply: a list, front to back, of one itemInformationRecord per
// information window.
constexpr AEEventID kInformationWindowsEventID = fourCharCode("iwls");

// However many a peer asks for, at most this many information windows are
// open at once; opening one more is refused with memFullErr (-108).
inline constexpr qsizetype kMaxInformationWindows = 256;

// What an information window shows of an item, as the window's text.
struct ItemInformation {
    QString path;     // the item ("----", a "furl")
    QString name;     // "pnam"
    QString kind;     // "kind"
    QString size;     // "ptsz"
    QString where;    // "ctnr": the folder that holds it
    QString created;  // "ascd"
    QString modified; // "asmo"

    friend bool operator==(const ItemInformation &, const ItemInformation &) = default;
};

AEDesc itemInformationRecord(const ItemInformation &information);
std::optional<ItemInformation> itemInformationOfRecord(const AEDesc &record);

} // namespace desktop::contract
