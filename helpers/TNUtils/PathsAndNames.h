#pragma once
// Questions about paths beyond existence: sameness and containment, packages,
// parents and display names, a bundle's information dictionary, a folder's
// visible contents and a free variant of a path. A path is an absolute
// POSIX path; a nil argument (std::nullopt) never names anything.
//
// Names are compared as the file system that holds them compares them: a
// name in a folder on a FAT, exFAT, HFS or SMB volume, or in a folder with
// the casefold attribute, matches whatever its case; anywhere else case
// counts, since "Notes" and "notes" are two items there.

#include "platform/foundation/PropertyListValue.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace TNUtils {

// Whether both standardised paths name the same place.
bool tnIsEqualToPath(const QString &path, const std::optional<QString> &otherPath);

// Whether the path lies strictly inside the parent, both standardised: "doc"
// never holds "documents", and no path holds itself.
bool tnIsChildOf(const QString &path, const std::optional<QString> &parentPath);

// The same test on the two paths as given: no standardising, case counts.
bool tnFastIsChildOf(const QString &path, const std::optional<QString> &parentPath);

// Whether the item, or one of its folders, is a package, looking at no more
// than maxLevels items counted from the item (the root folder never counts).
bool tnIsPathPackageOrPartOfPackageCheckingMaxLevels(const QString &path, quint32 maxLevels);

// The test above started at the path's parent; false without a parent.
bool tnIsPathPartOfPackageCheckingMaxLevels(const QString &path, quint32 maxLevels);

// The standardised path without its last component; nullopt for a path of
// fewer than two components ("/" has no parent) or an empty result.
std::optional<QString> tnParentPathOfPath(const QString &path);

// The name the Finder shows for the item; the last component of a path
// where nothing is.
QString tnDisplayNameOfPath(const QString &path);

// The information dictionary of the bundle at the path, as the bundle
// object reads it; nullptr when there is no bundle.
std::shared_ptr<const platform::PlistDictionary> tnInfoDictionaryForPath(const QString &path);

// The information dictionary read from disk now: Contents/Info.plist of a
// package, Resources/Info.plist of a ".framework" folder; nullptr for any
// other item, a missing file, or one that is no dictionary.
std::shared_ptr<const platform::PlistDictionary> tnInfoDictionaryForPathUncached(const QString &path);

// The names in the folder (sorted, as the Mac's disks list them) that
// Launch Services does not flag invisible, leaving out names whose flags
// cannot be read; the empty list when the folder is empty, nullopt when it
// cannot be read. The flag has no effect.
std::optional<QStringList> tnVisibleDirectoryContentsAtPath(const QString &path, bool unused);

// The standardised path when nothing is there (a dangling link is
// something), else its first free numbered variant: "report-1.txt",
// "report-2.txt", ...; a folder's name is numbered whole ("my.folder-1").
// nullopt when a place cannot be told free or taken (a folder that cannot
// be searched, a name too long for the file system) or after 100 000
// variants, rather than looping on.
std::optional<QString> tnUniquePathOfPath(const QString &path);

} // namespace TNUtils
