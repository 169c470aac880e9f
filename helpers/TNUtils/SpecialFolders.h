#pragma once
// The special folders that belong to an item's volume, and the user's own.

#include <QString>

#include <optional>

namespace TNUtils {

// The temporary-items folder for items on the path's volume: the user's
// temporary directory when the path lies on the home folder's volume, else
// the volume's own (".TemporaryItems-<uid>" at its mount point), made when
// missing; nullopt when the path's volume is not found or the folder
// cannot be had.
std::optional<QString> tnTemporaryItemsFolderPathOfPath(const QString &path);

// The user's temporary-items folder, made when missing.
std::optional<QString> tnTemporaryItemsFolderPath();

} // namespace TNUtils
