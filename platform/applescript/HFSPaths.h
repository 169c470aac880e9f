#pragma once
// The Finder's text form of an item: an HFS-style path. It starts with the
// startup disk's name, then the path's components joined by ':' (a ':' in a
// POSIX name is written '/', as the File Manager names items), and a folder
// ends in ':'. Turning the text back gives the POSIX path exactly, so
// "POSIX path of (item as text)" names the same item.

#include <QString>

namespace platform {

// The name of the volume that holds "/".
inline const QString kStartupDiskName = QStringLiteral("Macintosh HD");

// The HFS path of an absolute POSIX path. A trailing '/' or isDirectory makes
// the text end in ':'. Empty components (a doubled '/') are dropped.
QString hfsPathOfPosixPath(const QString &posixPath, bool isDirectory);

// The POSIX path of an HFS path: on the startup disk "/" and the components,
// on another disk "/Volumes/NAME/..." as the Mac mounts it; a trailing ':'
// gives a trailing '/'. A text without ':' names no disk and is taken as one
// relative name.
QString posixPathOfHFSPath(const QString &hfsPath);

// Swaps ':' and '/' in one name: a POSIX name and its File Manager name
// differ by exactly this.
QString swapColonsAndSlashes(QString name);

} // namespace platform
