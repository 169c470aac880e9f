#pragma once
// The catalog information of an item, on Linux's own fields where it has
// them:
//
// - node flags: the folder bit from the file type; the lock bit is the
//   immutable attribute (chattr +i), which only a process with
//   CAP_LINUX_IMMUTABLE may set or clear. Without it locking fails with
//   permErr, and on file systems without the attribute (and on anything but
//   files and folders) with errFSOperationNotSupported.
// - dates: modification and access are the file's own (utimensat); the
//   attribute-modification date is the status-change time, which the system
//   keeps by itself (a write of it is ignored). The creation date is the
//   birth time (statx) where the file system records one, else the earlier
//   of the modification and status-change times. Linux cannot set a birth
//   time, so a creation date written is kept in an attribute of this
//   platform's own (ExtendedAttributes.h) and read back from there; where
//   the item takes no attributes the write fails with
//   errFSOperationNotSupported. The backup date is kept the same way (zero:
//   never backed up).
// - permissions: owner, group and mode bits (chmod, chown).
// - Finder information: the 16 + 16 bytes of "com.apple.FinderInfo", zeros
//   when there is none; all zeros removes the attribute.
// - valence: the entries of a folder, "." and ".." aside; 0 for a file.
// - node and parent ids: the low 32 bits of inode numbers, so never an
//   identity (file references are).
// - text-encoding hint: Linux names are UTF-8 bytes; writes are ignored.
//
// A failure keeps its reason (FileManagerFailure.h).

#include "platform/files/FSRef.h"

#include <QByteArray>
#include <QDateTime>

#include <ctime>
#include <optional>

// Finder flags, in the first 16 bytes of the Finder information.
constexpr quint16 kIsOnDesk = 0x0001;
constexpr quint16 kColor = 0x000E;
constexpr quint16 kHasBeenInited = 0x0100;
constexpr quint16 kHasCustomIcon = 0x0400;
constexpr quint16 kIsStationery = 0x0800;
constexpr quint16 kNameLocked = 0x1000;
constexpr quint16 kHasBundle = 0x2000;
constexpr quint16 kIsInvisible = 0x4000;
constexpr quint16 kIsAlias = 0x8000;

constexpr TextEncoding kTextEncodingUTF8 = 0x08000100;

// Writes the fields of whichInfo, which must lie within
// kFSCatInfoSettableInfo (errFSBadInfoBitmap otherwise). A locked item
// takes no change but its unlocking (fLckdErr); a lock asked for is set
// after every other change. The referenced item itself is changed, a
// symbolic link included.
OSErr FSSetCatalogInfo(const FSRef &ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo &catalogInfo);

constexpr OSErr errFSBadInfoBitmap = -1405;

namespace platform {

// The fields of the item at a canonical path (a final link is the item).
OSErr readCatalogInfo(const QByteArray &path, FSCatalogInfoBitmap whichInfo, FSCatalogInfo &info);
OSErr writeCatalogInfo(const QByteArray &path, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo &info);

// Catalog dates and the system's: nullopt for a time before 1904 or beyond
// the 48 bits of seconds. Fractions round to the nearest 1/65536 s.
std::optional<UTCDateTime> utcDateTimeOfTimespec(const timespec &time);
timespec timespecOfUTCDateTime(const UTCDateTime &date);
std::optional<UTCDateTime> utcDateTimeOfDateTime(const QDateTime &dateTime);
QDateTime dateTimeOfUTCDateTime(const UTCDateTime &date); // UTC, millisecond precision

// The Finder flags in the catalog information's Finder information.
quint16 finderFlagsOf(const FSCatalogInfo &info);
void setFinderFlags(FSCatalogInfo &info, quint16 flags);

} // namespace platform
