#pragma once
// What a Finder window is, as the Finder answers for it, and how each of its
// properties travels in a read's reply and in a write: the view as an "enum"
// (one of the four views), toolbar visibility as a "bool" in replies and a
// number or boolean in writes, the sidebar width as a "long" of 0 or more,
// the bounds as a "qdrt" rectangle with some area, the target as an "alis"
// in replies and a "furl" in writes.
//
// A window's size is bounded whatever a write asks, as a window server
// bounds it: its offscreen image costs width x height x 4 bytes, so a
// request for 20000 x 20000 points would cost the Finder 1.5 GB. Writes
// larger than kMaxWindowExtent in either direction are cut down to it,
// keeping the window's top left corner.

#include "platform/appleevents/AEDesc.h"
#include "platform/appleevents/FinderRegistry.h"

#include <QString>

#include <optional>

namespace desktop::contract {

struct WindowProperties {
    QString target; // the folder shown, a canonical absolute path
    FourCharCode view = kIconView;
    bool toolbarVisible = true;
    qint32 sidebarWidth = 160;
    QDRect bounds; // global, top left of the main screen, y down

    friend bool operator==(const WindowProperties &, const WindowProperties &) = default;
};

// Whether the code is one of the Finder's four views.
bool isFinderView(FourCharCode view);

// A view by its name ("icon", "list", "column", "flow", any case) or its
// four-character code; nothing for anything else.
std::optional<FourCharCode> finderViewNamed(const QString &nameOrCode);

// The name a view goes by where people read it ("column"); a code that is
// no view comes out as its four characters.
QString finderViewName(FourCharCode view);

// The largest width and height of a window, in points: room for a window
// over the whole of the largest screen a desktop may have (8192 x 8192,
// platform/application/ScreenConfiguration.h), 256 MiB of image at most.
inline constexpr int kMaxWindowExtent = 8192;

// However many windows peers ask for, the Finder keeps at most this many
// folder windows, with at most this much area among them (512 MiB of
// images). A new window or a larger one beyond these is refused with
// memFullErr (-108), as a window server refuses a window it has no memory
// for.
inline constexpr qsizetype kMaxFinderWindows = 256;
inline constexpr qint64 kMaxFinderWindowsArea = 2 * qint64(kMaxWindowExtent) * kMaxWindowExtent;

// What a write may carry: bounds with some area (bottom below top, right of
// left). Whether they fit kMaxWindowExtent is apart: they are cut down.
bool isSidebarWidth(qint32 width);
bool isWindowBounds(const QDRect &bounds);
// Whether a window of these bounds is within kMaxWindowExtent both ways.
bool fitsWindowExtent(const QDRect &bounds);
// The bounds cut down to kMaxWindowExtent both ways, top left kept.
QDRect boundedWindowBounds(const QDRect &bounds);

// The property as a read's reply carries it; nothing for the target, which
// travels as alias data, and for a property the Finder does not have.
std::optional<AEDesc> propertyReplyDesc(const WindowProperties &window, DescType property);

// The value of a write, checked: a value of the wrong type or out of range
// gives nothing. Bounds come back already bounded (boundedWindowBounds).
std::optional<FourCharCode> viewOfValue(const AEDesc &value);
std::optional<bool> toolbarVisibleOfValue(const AEDesc &value);
std::optional<qint32> sidebarWidthOfValue(const AEDesc &value);
std::optional<QDRect> boundsOfValue(const AEDesc &value);
// The path of a "furl" value's local file, which need not exist.
std::optional<QString> targetOfValue(const AEDesc &value);
// Whether a "furl" value names a local file by bytes that are not UTF-8:
// such a name cannot be text, so the path targetOfValue gives is not it.
bool namesNonUtf8Path(const AEDesc &value);

// The values a write carries.
AEDesc viewValue(FourCharCode view);
AEDesc toolbarVisibleValue(bool visible); // a number, as the Finder takes it
AEDesc sidebarWidthValue(qint32 width);
AEDesc boundsValue(const QDRect &bounds);
AEDesc targetValue(const QString &path);

} // namespace desktop::contract
