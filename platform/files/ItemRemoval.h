#pragma once
// Removing items from the disk, as the File Manager and the file manager
// object do: one file, link or empty folder (FSDeleteObject), or an item
// with all a folder holds (removeItemTree). A removal walks folders through
// their open descriptors, so that no path is looked up again once it has
// started: a folder swapped for a link meanwhile is removed as the link,
// never followed.

#include "platform/files/FSRef.h"

#include <QString>

// Deletes one file, link (not followed) or empty folder. fnfErr when it is
// gone, fBsyErr while the system holds it (a mount point), ioErr otherwise.
OSErr FSDeleteObject(const FSRef &ref);

namespace platform {

// Told of each item of a removal, and of its failures.
class ItemRemovalObserver
{
public:
    virtual ~ItemRemovalObserver() = default;
    // Before the item is removed.
    virtual void willRemove(const QString &path) {}
    // The item at path could not be removed, for reason (in words); true to
    // go on with the rest.
    virtual bool proceedAfterError(const QString &path, const QString &reason) { return false; }
};

// Removes the item at an absolute path, a folder with all it holds. A
// relative path, the root and a last component "." or ".." are refused, as
// are folders nested more than 256 deep (each level holds a descriptor).
// Before anything is removed, the whole item is looked at: where something
// would stop the removal half-way (RemovalObstacles.h), it is reported and
// nothing is removed. An item of a Trash's files/ folder goes with its
// record in info/. Without an observer the first failure ends the removal.
// True when the item is gone.
bool removeItemTree(const QString &path, ItemRemovalObserver *observer = nullptr);

} // namespace platform
