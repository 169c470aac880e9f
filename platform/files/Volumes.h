#pragma once
// Volumes: every mount of the mount table (/proc/self/mountinfo) is one
// volume, since a rename never crosses a mount on Linux, even between two
// mounts of one file system.
//
// A volume reference number is handed out by a table of the process the
// first time a mount is seen, -100 downwards in mount-table order, and a
// mount keeps its number for the life of the process. A mount is known by
// its mount id, device, root and mount point together, so a mount id that
// the kernel reuses for another mount gets a number of its own, and numbers
// never collide. Like the File Manager's, the numbers are negative; they
// stop above the domain constants of FSFindFolder (-32768 to -32762).

#include "platform/files/FSRef.h"
#include "platform/files/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

constexpr FSVolumeRefNum kFSInvalidVolumeRefNum = 0;

// The file-system identifier of a volume, as the File Manager's volume
// information gives it: which kind of file system holds it.
constexpr quint16 kFileSystemIDHFS = 0;         // hfs, hfsplus
constexpr quint16 kFileSystemIDAppleShare = 0x6173; // "as": an AFP mount
constexpr quint16 kFileSystemIDMSDOS = 0x4953;  // "IS": vfat, msdos, exfat
constexpr quint16 kFileSystemIDOther = 0x6F74;  // "ot": network, optical, FUSE and the rest
// Linux's own disk file systems (ext4, btrfs, xfs, tmpfs, ...): exact times
// and extended attributes, as the platform's own file systems have.
constexpr quint16 kFileSystemIDLinux = 0xFFFE;

using FSVolumeInfoBitmap = quint32;
constexpr FSVolumeInfoBitmap kFSVolInfoNone = 0;
constexpr FSVolumeInfoBitmap kFSVolInfoSizes = 0x0004;
constexpr FSVolumeInfoBitmap kFSVolInfoFlags = 0x0040;
constexpr FSVolumeInfoBitmap kFSVolInfoFSInfo = 0x0100;

constexpr quint16 kFSVolFlagSoftwareLockedMask = 0x8000; // mounted read-only

struct FSVolumeInfo {
    quint64 totalBytes = 0;
    quint64 freeBytes = 0; // what the user may still write
    quint16 flags = 0;
    quint16 filesystemID = 0;
};

// Volume information by number, or (with volume kFSInvalidVolumeRefNum) the
// volumeIndex-th volume from 1 of the walk over mounted volumes, which leaves
// out the kernel's own views (proc, sysfs, cgroup, ...). Each out-parameter
// is written only when given: the volume's number, the asked information,
// its name (the mount point's last component, "/" for the root) and its
// root folder. nsvErr for a number no mount has now, or an index past the
// last volume; fnfErr when the root folder was asked for and another mount
// hides it.
OSErr FSGetVolumeInfo(FSVolumeRefNum volume, qsizetype volumeIndex, FSVolumeRefNum *actualVolume,
    FSVolumeInfoBitmap whichInfo, FSVolumeInfo *info, HFSUniStr255 *volumeName, FSRef *rootDirectory);

// The volume's URL: the server's for a network volume ("smb://server/share",
// "nfs://server/export", ...), else the file URL of its mount point (a
// directory URL). nsvErr for a number no mount has now.
OSErr FSCopyURLForVolume(FSVolumeRefNum volume, QUrl &url);

namespace platform {

constexpr FSVolumeRefNum kLowestVolumeRefNum = -32761;

struct MountedVolume {
    FSVolumeRefNum refNum = kFSInvalidVolumeRefNum;
    int mountId = 0;
    quint64 device = 0; // major << 32 | minor, as in FileIdentity
    QByteArray root; // the folder of the file system mounted here
    QByteArray mountPoint;
    QString type; // "ext4", "vfat", "fuse.sshfs", ...
    QString source; // "/dev/sda1", "server:/export", "//server/share", ...
    bool readOnly = false;
};

// One line of the mount table, unescaped ("\040" is a space); nullopt for a
// malformed line. Exposed for tests.
std::optional<MountedVolume> parseMountInfoLine(const QByteArray &line);

// The mounts as the kernel lists them now, each with its number.
std::vector<MountedVolume> mountedVolumes();

// The volume the item at path lies on (the item itself, or with
// FinalLink::Follow the target of a final symbolic link); nullopt when there
// is no such item.
std::optional<MountedVolume> volumeOfItem(const QByteArray &path, FinalLink finalLink);

// The mount that has the number now; nullopt when it is unmounted.
std::optional<MountedVolume> volumeWithRefNum(FSVolumeRefNum refNum);

// The file-system identifier of a kind of file system.
quint16 fileSystemIDOfType(const QString &type);

// Whether the walk over volumes lists mounts of this kind: the kernel's own
// views (proc, sysfs, cgroup, ...) are no volumes.
bool isVolumeType(const QString &type);

// The server URL of a network mount, nullopt for a local one.
std::optional<QUrl> networkURLOfVolume(const MountedVolume &volume);

// Whether names on this volume are compared ignoring case (FAT, exFAT, HFS,
// SMB shares); folders with the casefold attribute are asked separately
// (isCaseInsensitiveFolder).
bool isCaseInsensitiveVolume(const MountedVolume &volume);

// Whether names in the folder at path are compared ignoring case: on a
// case-insensitive volume, or a folder with the casefold attribute (ext4,
// f2fs). A path that does not exist is asked of its nearest existing folder.
bool isCaseInsensitiveFolder(const QByteArray &path);

// The online-disk service's host: there is none on this platform, so no URL
// is ever on it.
std::optional<QString> onlineDiskHost();

} // namespace platform
