#pragma once
// Moving an item without ever replacing another: the one rename that the
// Trash and the Finder's move share. Where the file system cannot promise
// that a rename replaces nothing (RENAME_NOREPLACE), a hard link and an
// unlink do it for anything but a folder; a folder then stays where it is.

#include <QString>

#include <optional>

namespace platform {

// Renames from (in fromDirFd) to to (in toDirFd), a final link as itself.
// 0 on success, else the errno of the failing step (EEXIST or ENOTEMPTY:
// the name is taken; EXDEV: another volume; EINVAL for a folder: the file
// system cannot do it safely, or the folder would go inside itself); on
// failure nothing has moved.
int renameWithoutReplacing(int fromDirFd, const char *from, int toDirFd, const char *to, bool isFolder);

struct ItemMoveOutcome {
    std::optional<QString> path; // the item in its new place
    int error = 0;               // the errno of the failure
};

// Moves the item at path into folder under its own name (a final link of
// path moved as itself; folder's links followed), never replacing anything.
ItemMoveOutcome moveItemIntoFolder(const QString &path, const QString &folder);

} // namespace platform
