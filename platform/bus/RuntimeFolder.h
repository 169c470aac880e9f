#pragma once
// The session's runtime folder ($XDG_RUNTIME_DIR): where the session's
// processes put the sockets they serve each other on. It is trusted only
// while only this user can reach into it: a real folder, not a link, owned by
// the user and closed to everyone else, as a login session's is.

#include <QString>

#include <optional>

namespace platform {

// The folder's canonical path; nothing when the variable is unset, relative,
// or names anything but a private folder of this user's.
std::optional<QString> privateRuntimeFolder();

} // namespace platform
