#pragma once
// Canonical paths: absolute, with no symbolic link, ".", ".." or empty
// component on the way. File references and aliases record items by such
// paths, so that a recorded path names one place and its ancestors are real
// folders.

#include "platform/files/FileIdentity.h"

#include <QByteArray>

#include <optional>

namespace platform {

// The canonical form of a path in file-system bytes (relative paths start at
// the current folder); with FinalLink::DoNotFollow a final symbolic link is
// kept as itself. nullopt when a folder on the way does not resolve. A
// trailing separator resolves the final component, as in POSIX.
std::optional<QByteArray> canonicalPath(const QByteArray &path, FinalLink finalLink);

// For canonical paths: the enclosing folder ("/" for "/"), the last component
// (empty for "/"), and a child's path.
QByteArray parentOfPath(const QByteArray &path);
QByteArray lastComponentOfPath(const QByteArray &path);
QByteArray childOfPath(const QByteArray &folder, const QByteArray &name);

} // namespace platform
