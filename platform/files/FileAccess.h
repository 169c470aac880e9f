#pragma once
// What the current user may do to an item, as the platform file manager
// answers it: the kernel's own checks (faccessat with the effective ids),
// plus the rules a deletion goes by on Linux.

#include <QByteArray>

namespace platform {

// Whether the user may write the item (a final symbolic link is followed).
// False for a locked (immutable) item and on a read-only mount.
bool isWritableFileAtPath(const QByteArray &path);

// Whether the user may delete the item itself: its folder must be writable
// and searchable, neither may be locked or append-only, and in a sticky
// folder (/tmp) only the item's owner, the folder's or the superuser may.
bool isDeletableFileAtPath(const QByteArray &path);

} // namespace platform
