#pragma once
// Deleting a copy at once, as the delete action does: the item at a path
// with everything in it, stopping at the first error and saying why.

#include <QString>

#include <optional>

namespace manager {

// Removes the item at an absolute path: a file, or a symbolic link itself
// (never its target), or a folder with all its contents. Nothing is ever
// followed through a link: a link inside the folder is removed as a link,
// and a folder that is swapped for a link while the removal runs is not
// entered. Nothing on success; otherwise the first error in words (the
// item's path and the system's reason), and what was not yet removed stays.
// A relative path, the root folder or a path ending in "." or ".." is
// refused.
std::optional<QString> removeItem(const QString &path);

} // namespace manager
