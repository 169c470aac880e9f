#pragma once
// Facts about the volume an item lies on. A volume is a mount
// (platform/files/Volumes.h); its file-system identifier tells the kind of
// file system: 0 HFS, 0x6173 AppleShare, 0x4953 MS-DOS (vfat, exfat,
// msdos), 0xFFFE Linux's own disk file systems, 0x6F74 any other.

#include "platform/files/Volumes.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace TNUtils {

// The volume number that says the volume of a path was not found.
constexpr FSVolumeRefNum kVolumeRefNumNotFound = 16191; // 0x3F3F
// The file-system identifier of a volume whose information was not found.
constexpr quint16 kFilesystemIDNotFound = 0xFFFF;

// The volume of the item itself (a final symbolic link is not followed);
// kVolumeRefNumNotFound when there is no item.
FSVolumeRefNum tnVolumeRefNumOfPath(const QString &path);

// The file-system identifier of that volume, or kFilesystemIDNotFound.
quint16 tnFilesystemIDForPath(const QString &path);

bool tnPathIsOnDOSVolume(const QString &path);

// Whether items there can keep a custom icon: HFS, AppleShare, MS-DOS (in
// AppleDouble companions) and Linux's own file systems.
bool QFPathSupportsCustomIcons(const QString &path);

// Whether the file system keeps times coarser than the platform's own (FAT
// keeps two seconds); also true when the volume is not found.
bool QFPathHasInexactTime(const QString &path);

// Whether the path's volume is on the online-disk service (never, here).
bool tnPathIsOnIDisk(const QString &path);

// The volume's URL: a network volume's server URL, else its mount point's
// file URL; nullopt for a number no mount has.
std::optional<QUrl> tnURLForVolume(FSVolumeRefNum volume);

// The mount point of the mounted volume whose URL is the given one.
std::optional<QString> QFVolumeURLGetPath(const QUrl &volumeURL);

bool QFURLSupportsCustomIcons(const QUrl &url);
bool QFURLHasInexactTime(const QUrl &url);

} // namespace TNUtils
