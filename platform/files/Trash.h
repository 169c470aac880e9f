#pragma once
// The Trash, as freedesktop.org lays it out, so that any desktop's file
// manager on the machine sees and restores what we put there. An item goes
// to the Trash of its own volume, never across volumes:
//
// - on the volume of the home folder, the home Trash, $XDG_DATA_HOME/Trash;
// - on any other mount, $TOP/.Trash/$UID when $TOP/.Trash is a real folder
//   (not a link) with the sticky bit, else $TOP/.Trash-$UID, where $TOP is
//   the mount's top folder.
//
// Each Trash holds the items in files/ and, for each, info/NAME.trashinfo
// with the percent-encoded original path (relative to $TOP on other mounts,
// which may be mounted elsewhere later) and the deletion date in local time.
// The info file is made first, exclusively, and reserves the name; a name
// already taken gets a fresh one ("report 2.txt"), names are shortened to
// leave room for ".trashinfo", and nothing is ever overwritten. When a step
// fails the item stays where it was and no info file is left behind.
//
// Paths are UTF-8, as Qt decodes file names.

#include <QDateTime>
#include <QString>

#include <optional>

namespace platform {

// Why a Trash operation failed, for callers that answer with a code.
enum class TrashFailure {
    None,
    NoSuchItem,       // nothing at the path (or the path is not absolute)
    NotPermitted,     // the system refused us (permissions, a read-only volume)
    NoTrash,          // the item's volume has no Trash we may use
    NotTrashable,     // the item cannot go (the root, a mount point, the Trash itself)
    NameTaken,        // putting back: something is already at the original path
    Failed,           // anything else
};

struct TrashOutcome {
    // Where the item is now: in the Trash's files/ folder, or back in its
    // original place.
    std::optional<QString> path;
    TrashFailure failure = TrashFailure::None;
    QString error; // why, in words a user can act on
};

// The home Trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when that
// variable is unset or not absolute. It need not exist yet.
QString homeTrashFolder();

// The Trash that items in the folder go to, as moveToTrash chooses it,
// when it is there already (nothing is made): the home Trash on the home
// folder's volume, else the volume's .Trash/$UID or .Trash-$UID as above,
// each only when it is a real folder of the user's. nullopt when there is
// none yet, or none that may be used.
std::optional<QString> existingTrashFolder(const QString &folder);

// Whether the item at an absolute path lies in a Trash (the home Trash, or
// a volume's .Trash-UID or .Trash/UID at its top, of any user), or is one.
bool liesInTrash(const QString &path);

// The info file that records the item at an absolute path, when the item
// lies directly in a Trash's files/ folder and the file is there: a removal
// of the item takes its record with it.
std::optional<QString> trashRecordOfItem(const QString &path);

// Moves the item at an absolute path (a final symbolic link is moved as
// itself) into the Trash of its volume, making that Trash if need be. An
// item that lies in a Trash already is refused (NotTrashable): a second
// record would point into the Trash and leave the first without its item.
TrashOutcome moveToTrash(const QString &path);

struct TrashInfo {
    QString originalPath; // absolute
    QDateTime deletionDate; // local time; invalid when the file has none
};

// Reads NAME.trashinfo for an item in a Trash's files/ folder. A relative
// original path is taken from the folder the Trash belongs to ($TOP, or the
// home Trash's parent). Nothing, with the reason, when the file is missing,
// malformed or larger than any real one.
std::optional<TrashInfo> trashInfoOfItem(const QString &trashedPath, QString *error);

// Moves an item of a Trash's files/ folder back to the path its info file
// names and removes the info file; never overwrites what is there now, and
// never makes the folder it was in. On failure nothing moves.
TrashOutcome putBackFromTrash(const QString &trashedPath);

} // namespace platform
