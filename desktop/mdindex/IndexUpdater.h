#pragma once
// Keeping the index true to the disk: the changes a watch or a mark reports
// (folders made, removed, moved or replaced), the check after a restart, and
// the check of the folders no watch covers that a search makes, all decided
// by looking at the disk as it is now, so that a change seen twice, or seen
// after a read already found it, does no harm.

#include "desktop/mdindex/FileSystemMarks.h"
#include "desktop/mdindex/FolderIndex.h"
#include "desktop/mdindex/FolderWatches.h"
#include "platform/metadata/SearchScope.h"

#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include <time.h>

namespace mdindex {

class IndexUpdater
{
public:
    // marks may be null: every root then goes by watches.
    IndexUpdater(FolderIndex &index, FolderWatches &watches, FileSystemMarks *marks,
                 const platform::SearchScope &scope);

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
    // Checks every folder: read again where its modification time is not
    // the one the index holds (after a restart, or after the kernel dropped
    // reports). Roots of the scope that are missing from the index are
    // added when they exist. Gives no new watches: watchUnwatched does,
    // after. False when stopped.
    bool checkAll(std::stop_token stop);
    // The folders that could have a watch and have none, those nearest the
    // roots first: where the budget runs out, the folders where people keep
    // their things have theirs.
    std::vector<EntryId> unwatchedNearestFirst() const;
    // Gives watches, while the budget lasts, to those of these folders that
    // still lack one, each watched, then looked at, and read again where it
    // changed since it was last read. False once the budget is spent.
    bool watchFolders(const std::vector<EntryId> &folders);
    // The same for the folders a search covers that nothing reports the
    // changes of: those neither watched nor marked (each given a watch where
    // one is left), and those that could not be read. How many it looked at.
    size_t checkUncovered(const std::vector<EntryId> &tops);
    // Looks at one folder again: removed when gone, watched where it can be
    // now, and read again when its modification time moved or its list is
    // not known (it could not be read).
    void checkFolder(EntryId folder);

    // Adds the roots of the scope that the index lacks, where they exist now.
    void addMissingRoots();

    // The entry of a folder by its absolute path, without crossing into a
    // file system the index does not enter; 0 when the index has no such folder.
    EntryId entryAtPath(std::string_view path) const;
    // The entry of the deepest folder the index holds on the way to path
    // (within the scope), and whether it is the folder at path itself.
    EntryId nearestEntry(std::string_view path, bool *exact) const;
    // Whether every change below the entry is reported by a mark.
    bool isMarked(EntryId entry) const { return m_markedRoots.contains(m_index.rootOf(entry)); }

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
    void rereadIfChanged(EntryId folder, const struct timespec &modified);
    // Looks at these folders at once, gives those without a watch one where
    // giveWatches and the budget allow, and brings each in line with what
    // the look found.
    bool checkFolders(const std::vector<EntryId> &folders, bool giveWatches, std::stop_token stop);
    // The watch a folder in the tree of `member` gets: the mark's, a watch
    // of its own where the budget allows, or none.
    qint32 watchFor(EntryId member, const char *path, FolderWatches::Found found = FolderWatches::Found::New);
    bool watchable(EntryId entry) const;

    FolderIndex &m_index;
    FolderWatches &m_watches;
    FileSystemMarks *m_marks;
    const platform::SearchScope &m_scope;
    std::unordered_set<EntryId> m_unwatchableRoots;
    std::unordered_set<EntryId> m_markedRoots;
    size_t m_foldersRead = 0;
    size_t m_changes = 0;
};

} // namespace mdindex
