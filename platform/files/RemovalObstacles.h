#pragma once
// What would stop a removal half-way, found before anything is removed: a
// removal that fails in the middle of a bundle leaves an empty shell that
// still looks like the item. Each item must be removable from its folder
// (the folder writable and searchable, not locked or append-only, and, in a
// folder with the sticky bit, the item or the folder ours), no item may be
// locked (immutable) or append-only, and none may be a mounted volume.
//
// The walk goes through open descriptors, as the removal itself does; what
// changes between the look and the removal is still caught by the removal.

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

struct RemovalObstacle {
    QString path;   // the item that cannot be removed
    QString reason; // why, in words
};

// The first obstacle to removing the entry name of the folder open at
// folderFd (an O_PATH descriptor does) with all it holds; path is the
// entry's path, for the report. Nothing when the removal can finish.
std::optional<RemovalObstacle> removalObstacle(int folderFd, const QByteArray &name, const QString &path);

} // namespace platform
