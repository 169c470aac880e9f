#pragma once
// What a Finder window is, as the Finder answers for it, and how each of its
// properties travels in a read's reply and in a write: the view as an "enum"
// (one of the four views), toolbar visibility as a "bool" in replies and a
// number or boolean in writes, the sidebar width as a "long" of 0 or more,
// the bounds as a "qdrt" rectangle with some area, the target as an "alis"
// in replies and a "furl" in writes.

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

// What a write may carry.
bool isSidebarWidth(qint32 width);
bool isWindowBounds(const QDRect &bounds);

// The property as a read's reply carries it; nothing for the target, which
// travels as alias data, and for a property the Finder does not have.
std::optional<AEDesc> propertyReplyDesc(const WindowProperties &window, DescType property);

// The value of a write, checked: a value of the wrong type or out of range
// gives nothing.
std::optional<FourCharCode> viewOfValue(const AEDesc &value);
std::optional<bool> toolbarVisibleOfValue(const AEDesc &value);
std::optional<qint32> sidebarWidthOfValue(const AEDesc &value);
std::optional<QDRect> boundsOfValue(const AEDesc &value);
// The path of a "furl" value's local file, which need not exist.
std::optional<QString> targetOfValue(const AEDesc &value);

// The values a write carries.
AEDesc viewValue(FourCharCode view);
AEDesc toolbarVisibleValue(bool visible); // a number, as the Finder takes it
AEDesc sidebarWidthValue(qint32 width);
AEDesc boundsValue(const QDRect &bounds);
AEDesc targetValue(const QString &path);

} // namespace desktop::contract
