#pragma once
// The special folders that belong to an item's volume, and the user's own.

#include <QString>

#include <optional>

namespace TNUtils {

// The Trash folder for items on the path's volume: the user's own Trash on
// the home folder's volume, else that volume's Trash for the user; nullopt
// when the volume (or the path) is not found or has no Trash yet. Nothing is
// made.
std::optional<QString> tnTrashFolderPathOfPath(const QString &path);

// The temporary-items folder for items on the path's volume: the user's
// temporary directory when the path lies on the home folder's volume, else
// the volume's own (".TemporaryItems-<uid>" at its mount point), made when
// missing; nullopt when the path's volume is not found or the folder
// cannot be had.
std::optional<QString> tnTemporaryItemsFolderPathOfPath(const QString &path);

// The user's temporary-items folder, made when missing.
std::optional<QString> tnTemporaryItemsFolderPath();

} // namespace TNUtils
