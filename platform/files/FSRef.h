#pragma once
// File Manager references: an opaque 80-byte value that names one existing
// file-system object. A reference keeps naming its object when the object is
// renamed or moved nearby within its volume (see ItemLocator.h), and stops
// resolving (fnfErr) once the object is gone; it is valid in the process
// that made it. Wherever a reference cannot be made, the 80 bytes are zeros.
//
// Paths that come back from a reference are canonical: absolute, without
// symbolic links on the way (see CanonicalPath.h).

#include "platform/files/HFSUniStr255.h"
#include "platform/foundation/MacTypes.h"

#include <QString>

struct FSRef {
    quint8 hidden[80] = {};

    // Two references to the same object are equal byte for byte.
    friend bool operator==(const FSRef &, const FSRef &) = default;
};

using OptionBits = quint32;
constexpr OptionBits kFSPathMakeRefDefaultOptions = 0;
constexpr OptionBits kFSPathMakeRefDoNotFollowLeafSymlink = 0x1;

using FSCatalogInfoBitmap = quint32;
constexpr FSCatalogInfoBitmap kFSCatInfoNone = 0;
constexpr FSCatalogInfoBitmap kFSCatInfoTextEncoding = 0x1;
constexpr FSCatalogInfoBitmap kFSCatInfoNodeFlags = 0x2;
constexpr FSCatalogInfoBitmap kFSCatInfoVolume = 0x4;
constexpr FSCatalogInfoBitmap kFSCatInfoParentDirID = 0x8;
constexpr FSCatalogInfoBitmap kFSCatInfoNodeID = 0x10;
constexpr FSCatalogInfoBitmap kFSCatInfoCreateDate = 0x20;
constexpr FSCatalogInfoBitmap kFSCatInfoContentMod = 0x40;
constexpr FSCatalogInfoBitmap kFSCatInfoAttrMod = 0x80;
constexpr FSCatalogInfoBitmap kFSCatInfoAccessDate = 0x100;
constexpr FSCatalogInfoBitmap kFSCatInfoBackupDate = 0x200;
constexpr FSCatalogInfoBitmap kFSCatInfoPermissions = 0x400;
constexpr FSCatalogInfoBitmap kFSCatInfoFinderInfo = 0x800;
constexpr FSCatalogInfoBitmap kFSCatInfoFinderXInfo = 0x1000;
constexpr FSCatalogInfoBitmap kFSCatInfoValence = 0x2000;
constexpr FSCatalogInfoBitmap kFSCatInfoDataSizes = 0x4000;
constexpr FSCatalogInfoBitmap kFSCatInfoRsrcSizes = 0x8000;
constexpr FSCatalogInfoBitmap kFSCatInfoUserAccess = 0x80000;
// What FSSetCatalogInfo can write (see CatalogInfo.h).
constexpr FSCatalogInfoBitmap kFSCatInfoSettableInfo = 0x1FE3;

constexpr quint16 kFSNodeLockedMask = 0x1;
constexpr quint16 kFSNodeIsDirectoryMask = 0x10;

using FSVolumeRefNum = qint16;
using TextEncoding = quint32;

// Seconds since 1904-01-01 00:00 UTC (48 bits) and 1/65536ths of a second.
struct UTCDateTime {
    quint16 highSeconds = 0;
    quint32 lowSeconds = 0;
    quint16 fraction = 0;
    friend bool operator==(const UTCDateTime &, const UTCDateTime &) = default;
};

struct FSPermissionInfo {
    quint32 userID = 0;
    quint32 groupID = 0;
    quint8 userAccess = 0; // what the caller may do (kFSCatInfoUserAccess)
    quint16 mode = 0; // permission bits and file type, as st_mode
};

// The catalog fields this platform fills; only those asked for are written.
// The Finder information is kept as stored: 16 + 16 bytes, big-endian.
struct FSCatalogInfo {
    quint16 nodeFlags = 0;
    FSVolumeRefNum volume = 0;
    quint32 parentDirID = 0; // the low 32 bits of inode numbers: never an identity
    quint32 nodeID = 0;
    UTCDateTime createDate;
    UTCDateTime contentModDate;
    UTCDateTime attributeModDate;
    UTCDateTime accessDate;
    UTCDateTime backupDate;
    FSPermissionInfo permissions;
    quint8 finderInfo[16] = {};
    quint8 extFinderInfo[16] = {};
    quint64 dataLogicalSize = 0;
    quint64 dataPhysicalSize = 0;
    quint64 rsrcLogicalSize = 0;
    quint64 rsrcPhysicalSize = 0;
    quint32 valence = 0; // items in a folder; 0 for a file
    TextEncoding textEncodingHint = 0;
};

// The reference of the object at path (relative paths start at the current
// folder), following a final symbolic link. *isDirectory, when given, tells
// whether the object is a folder. fnfErr when there is no object, paramErr
// for an empty path.
OSStatus FSPathMakeRef(const QString &path, FSRef &ref, bool *isDirectory = nullptr);

// As FSPathMakeRef; with kFSPathMakeRefDoNotFollowLeafSymlink a final
// symbolic link is referenced itself.
OSStatus FSPathMakeRefWithOptions(const QString &path, OptionBits options, FSRef &ref, bool *isDirectory = nullptr);

// The canonical path of the referenced object. paramErr for a reference this
// process did not make (zero-filled ones included), fnfErr once it is gone.
OSStatus FSRefMakePath(const FSRef &ref, QString &path);

// The reference of the item called name (a File Manager name: '/' where the
// POSIX name has ':') inside the folder parentRef names. A symbolic link of
// that name is referenced itself. paramErr for an empty name, ".", "..", or
// a name holding NUL or ':'.
OSErr FSMakeFSRefUnicode(const FSRef &parentRef, qsizetype nameLength, const UniChar *name, FSRef &newRef);

// What the File Manager knows of the object, written only where asked for:
// the catalog fields in whichInfo (CatalogInfo.h tells how each is read),
// its File Manager name and the reference of its parent folder. The root
// folder has the empty name and no parent: its parent reference is
// zero-filled.
OSErr FSGetCatalogInfo(const FSRef &ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfo,
    HFSUniStr255 *outName, FSRef *parentRef);
