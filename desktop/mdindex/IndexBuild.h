#pragma once
// Making the index and keeping it true to the disk: the first build (a
// parallel walk that watches each folder before reading it), and the changes
// a watch, a periodic check or a check after a restart brings (folders made,
// removed, moved or replaced), all decided by looking at the disk as it is
// now, so that a change seen twice, or seen after the walk already found it,
// does no harm.

#include "desktop/mdindex/FolderIndex.h"
#include "desktop/mdindex/FolderWatches.h"
#include "platform/metadata/SearchScope.h"

#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>

#include <sys/stat.h>

namespace mdindex {

// A folder's modification time as the index keeps it: nothing (0) when it is
// so recent that another change could still come within the same tick, so
// that a later check reads the folder again rather than trust it.
qint64 settledModificationTime(const struct timespec &modified);

// The index of every folder of the scope. Each folder is watched before it
// is read, so a change made during the walk is reported afterwards. Nothing
// when stopped.
std::optional<FolderIndex> buildIndex(const platform::SearchScope &scope, FolderWatches &watches,
                                      std::stop_token stop);

// Changes to an index, made by looking at the disk.
class IndexUpdater
{
public:
    IndexUpdater(FolderIndex &index, FolderWatches &watches, const platform::SearchScope &scope);

    // Brings the child of parent by that name in line with the disk: added
    // with everything below it, removed, or made anew when another folder
    // took its place.
    void reconcile(EntryId parent, std::string_view name);
    // Brings a folder's list of subfolders in line with the disk.
    void reread(EntryId folder);
    // Moves an entry that the kernel reports moved, when the disk agrees;
    // false when it does not (the caller then reconciles both places).
    bool move(EntryId entry, EntryId newParent, std::string_view newName);
    // Removes an entry with everything below it, and their watches.
    void remove(EntryId entry);
    // Checks every folder: watched again, and read again where its
    // modification time is not the one the index holds (after a restart,
    // or after the kernel dropped reports). Roots of the scope that are
    // missing from the index are added when they exist. False when stopped.
    bool checkAll(std::stop_token stop);
    // Looks at one folder again: removed when gone, watched where it can be
    // now, and read again when its modification time moved or its list is
    // not known (it could not be read).
    void checkFolder(EntryId folder);
    // Checks up to `budget` of the folders without a watch, from *cursor on
    // (wrapping around), reading again those whose modification time moved;
    // also tries to watch them again. Returns how many were checked.
    size_t checkUnwatched(EntryId *cursor, size_t budget);

    // Adds the roots of the scope that the index lacks, where they exist now.
    void addMissingRoots();

    // The entry of a folder by its absolute path, without crossing into a
    // file system the index does not enter; 0 when the index has no such folder.
    EntryId entryAtPath(std::string_view path) const;

    // Counts the changes made to the index, so that a caller can tell
    // whether anything changed.
    size_t changes() const { return m_changes; }
    // Folders read since made (for the figures).
    size_t foldersRead() const { return m_foldersRead; }

private:
    EntryId addTree(EntryId parent, std::string_view name, std::optional<qint32> knownWatch = std::nullopt);
    void addRootTree(const std::string &path);
    // Lists a folder's subfolders and adds those the index lacks, with
    // everything below them; removes the index's children that are gone.
    void readFolder(EntryId folder, const std::string &path);
    // Reads the folder's list again when its modification time is not the
    // one the index holds (or the index holds none), and counts the change.
    void rereadIfChanged(EntryId folder, const std::string &path, const struct stat &status);
    bool watchable(EntryId entry) const;

    FolderIndex &m_index;
    FolderWatches &m_watches;
    const platform::SearchScope &m_scope;
    std::unordered_set<EntryId> m_unwatchableRoots;
    size_t m_foldersRead = 0;
    size_t m_changes = 0;
};

} // namespace mdindex
