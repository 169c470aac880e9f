#pragma once
// Folders of the user's own that others cannot reach: what this platform
// trusts in a place others may write (the temporary folder, the session's
// runtime folder) only while it is a real folder, not a link, owned by the
// user and closed to everyone else.

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Whether path names such a folder.
bool isPrivateFolder(const QByteArray &path);

// The session's runtime folder ($XDG_RUNTIME_DIR), where the session's
// processes put the sockets they serve each other on: its canonical path;
// nothing when the variable is unset, relative, or names anything but a
// private folder.
std::optional<QString> privateRuntimeFolder();

} // namespace platform
