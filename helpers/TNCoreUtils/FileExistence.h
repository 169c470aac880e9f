#pragma once
// Whether an item exists at a path. Every test answers false for the empty
// path and for a path that does not start with "/", whatever the current
// folder holds.

#include <QString>

namespace TNCoreUtils {

// True when an item is at the path; a final symbolic link is followed, so a
// dangling one is no item.
bool QFCPathExists(const QString &path);

// As QFCPathExists; *isDirectory (when given) tells whether the item, or the
// link's target, is a folder (false when there is no item).
bool QFCPathExistsIsDirectory(const QString &path, bool *isDirectory);

// With traverseLink, QFCPathExists; without, true when the item itself (a
// link, not its target) is there.
bool QFCPathExistsTraverseLink(const QString &path, bool traverseLink);

// As QFCPathExistsTraverseLink; *isDirectory is cleared first, and without
// traverseLink it is true only when the item itself is a folder.
bool QFCPathExistsIsDirectory(const QString &path, bool *isDirectory, bool traverseLink);

} // namespace TNCoreUtils
