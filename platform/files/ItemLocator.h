#pragma once
// Finding an object again after it left the path where it was recorded
// (renamed or moved within its volume), by its identity.
//
// Linux offers no unprivileged way from an inode number to a path, so the
// search walks folders: first the recorded path itself, then, breadth-first,
// the old parent folder, then the folder above it (minus the part already
// searched), and so on for a few levels. It never follows a symbolic link,
// never enters another device, skips folders it cannot open and names that
// are not UTF-8, and stops after a fixed number of directory entries: a
// search that finds nothing reads 20 000 entries, some 30 to 50 ms over a
// system tree with a warm cache (a cold disk takes longer).

#include "platform/files/FileIdentity.h"

#include <QByteArray>

#include <optional>

namespace platform {

struct SearchBounds {
    // How many folders above the item the search starts from: the old parent
    // and the two above it. An item is found again near where it was, not
    // anywhere on the volume.
    int ancestorLevels = 3;
    // Directory entries read in all, over every level.
    qsizetype maxEntries = 20000;
};

struct LocatedItem {
    QByteArray path; // canonical
    ItemStatus status;
};

// Where the object of that identity is now, starting from its recorded
// canonical path; nullopt when it is not found within the bounds.
std::optional<LocatedItem> locateItem(const QByteArray &recordedPath, const FileIdentity &identity,
    const SearchBounds &bounds = {});

} // namespace platform
