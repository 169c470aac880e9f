#pragma once
// The entries of the two lists in the desktop's own preferences that more
// than one program reads: the login window's login items and the Finder's
// toolbar items. Whoever reads them reads them here, so that the login
// window, the Finder and the programs that edit the lists always agree on
// which file an entry stands for.

#include "platform/foundation/PropertyListValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Login items: "AutoLaunchedApplicationDictionary" of the domain
// "loginwindow", an array of records whose "Path" is the item's path.
inline const QString kLoginWindowDomain = QStringLiteral("loginwindow");
inline const QString kAutoLaunchedApplicationsKey = QStringLiteral("AutoLaunchedApplicationDictionary");
inline const QString kLoginItemPathKey = QStringLiteral("Path");
inline const QString kLoginItemHideKey = QStringLiteral("Hide");
inline const QString kLoginItemAliasDataKey = QStringLiteral("AliasData");

// Toolbar items: "FXToolbarItems" of the domain "com.apple.finder", an array
// of records in the toolbar's order. An item that stands for a file has
// "file-data" = {"_CFURLString": location, "_CFURLStringType": 0 for a
// file-system path or 15 for a URL string}; the Finder's own items have
// "item-id" instead.
inline const QString kFinderDomain = QStringLiteral("com.apple.finder");
inline const QString kToolbarItemsKey = QStringLiteral("FXToolbarItems");
inline const QString kToolbarItemIdentifierKey = QStringLiteral("item-id");

// The standardised "Path" of a login item; empty when the entry is not a
// record or has no string "Path".
QString autoLaunchEntryPath(const PlistValue &entry);

// A login item as the login window's own preferences pane writes one:
// "Hide" false, "Path" as given (a path in the home folder may be written
// with a tilde) and "AliasData" when there is alias data.
PlistRef autoLaunchEntry(const QString &path, const std::optional<QByteArray> &aliasData);

// The standardised path of a toolbar item's "file-data" location: a number
// type (read as an integer) of 0 takes the string as a path, 15 parses it as
// a URL of any scheme and takes the URL's decoded path; empty when the entry
// has no such location or no URL could be made of it.
QString toolbarEntryPath(const PlistValue &entry);

// A toolbar item for the file at an absolute path, as the Finder writes one:
// its file URL, type 15.
PlistRef toolbarFileEntry(const QString &path);

} // namespace platform
