#pragma once
// Launch Services' item information: the flags of an item and its display
// name, from what Linux and the freedesktop conventions say of it.
//
// - a package is a folder whose extension names a bundle shown as one item
//   ("app", "bundle", "plugin", "kext", ... in any case; not "framework",
//   whose folders are browsed) or whose Finder flags have the bundle bit;
//   an application is a package with the extension "app";
// - an item is invisible when its name starts with "." or is listed in its
//   folder's ".hidden" file (one name a line, as Linux file managers read
//   it), or when its Finder flags have the invisible bit;
// - an alias file is a file with the Finder's alias bit; a symbolic link is
//   a link (the item itself is asked, never its target);
// - a volume is the root folder of a mount;
// - the display name is the item's name as Linux shows it ("/" for the
//   root).

#include "platform/files/FSRef.h"

#include <QString>
#include <QUrl>

using LSItemInfoFlags = quint32;
constexpr LSItemInfoFlags kLSItemInfoIsPlainFile = 0x00000001;
constexpr LSItemInfoFlags kLSItemInfoIsPackage = 0x00000002;
constexpr LSItemInfoFlags kLSItemInfoIsApplication = 0x00000004;
constexpr LSItemInfoFlags kLSItemInfoIsContainer = 0x00000008;
constexpr LSItemInfoFlags kLSItemInfoIsAliasFile = 0x00000010;
constexpr LSItemInfoFlags kLSItemInfoIsSymlink = 0x00000020;
constexpr LSItemInfoFlags kLSItemInfoIsInvisible = 0x00000040;
constexpr LSItemInfoFlags kLSItemInfoIsNativeApp = 0x00000080;
constexpr LSItemInfoFlags kLSItemInfoIsVolume = 0x00001000;

using LSRequestedInfo = quint32;
constexpr LSRequestedInfo kLSRequestExtension = 0x00000001;
constexpr LSRequestedInfo kLSRequestBasicFlagsOnly = 0x00000004;
constexpr LSRequestedInfo kLSRequestAllFlags = 0x00000010;
constexpr LSRequestedInfo kLSRequestAllInfo = 0xFFFFFFFF;

constexpr OSStatus kLSApplicationNotFoundErr = -10814;
constexpr OSStatus kLSDataErr = -10817;

struct LSItemInfoRecord {
    LSItemInfoFlags flags = 0;
    QString extension; // with kLSRequestExtension: the name's extension, empty when none
};

// The item information of a file URL's item (fnfErr when there is none,
// paramErr for a URL that is not a file URL).
OSStatus LSCopyItemInfoForURL(const QUrl &url, LSRequestedInfo whichInfo, LSItemInfoRecord &itemInfo);
OSStatus LSCopyItemInfoForRef(const FSRef &ref, LSRequestedInfo whichInfo, LSItemInfoRecord &itemInfo);

OSStatus LSCopyDisplayNameForURL(const QUrl &url, QString &displayName);
OSStatus LSCopyDisplayNameForRef(const FSRef &ref, QString &displayName);

namespace platform {

// Whether a folder name's extension names a bundle.
bool hasPackageExtension(const QString &name);

} // namespace platform
