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
constexpr FSCatalogInfoBitmap kFSCatInfoNodeFlags = 0x2;

constexpr quint16 kFSNodeIsDirectoryMask = 0x10;

// The catalog fields this platform fills; only those asked for are written.
struct FSCatalogInfo {
    quint16 nodeFlags = 0;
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
// the catalog fields in whichInfo, its File Manager name and the reference of
// its parent folder. The root folder has the empty name and no parent: its
// parent reference is zero-filled.
OSErr FSGetCatalogInfo(const FSRef &ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfo,
    HFSUniStr255 *outName, FSRef *parentRef);
