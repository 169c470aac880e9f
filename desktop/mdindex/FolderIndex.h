#pragma once
// The metadata service's index: the folders of a few trees (one per root of
// the search scope), each by its parent and its name, with the inotify watch
// that keeps it fresh and its modification time when it was last read. Folder
// names are kept once each, and a folder is found by its name (for the query)
// or by its parent and name (for a change the kernel reports) in constant
// time, whatever names others chose: the tables' hashes are keyed with a
// random key of the process's own. Plain files are not indexed: the query
// asks the index only when no file can match.
//
// Memory: an entry is 44 bytes, plus about 16 bytes of hash slots for its
// parent and name, 8 for its watch, and its name's bytes once per distinct
// name.

#include <QtGlobal>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mdindex {

using EntryId = quint32; // 0 names no entry

// Entries whose folder could not be watched (beyond the watch limit, or on a
// file system whose changes the kernel does not report) are checked by their
// modification time when a search covers them instead.
inline constexpr qint32 kNoWatch = -1;
// Entries on a file system whose every change is reported through one mark
// (FileSystemMarks) need no watch of their own.
inline constexpr qint32 kMarked = -2;

struct FolderEntry {
    EntryId parent = 0; // 0 for a tree's root
    quint32 name = 0;   // into the name table; a root's name is its whole path
    EntryId firstChild = 0;
    EntryId nextSibling = 0;
    EntryId previousSibling = 0;
    EntryId nextSameName = 0;
    EntryId previousSameName = 0;
    qint32 watch = kNoWatch;
    qint64 modified = 0; // nanoseconds; 0 when unknown, so that a check reads the folder again
    quint32 flags = 0;
};

enum EntryFlag : quint32 {
    Live = 1,       // the slot holds a folder
    MountPoint = 2, // another file system is mounted here: listed, never entered
    Unread = 4,     // its list could not be read (no permission): read again once it may be
};

// An open-addressed set of entry ids, found by a key that the caller's
// functions compute from an id; several ids may share a key.
class IdTable
{
public:
    void clear();
    size_t size() const { return m_size; }
    size_t memoryBytes() const { return m_slots.capacity() * sizeof(EntryId); }
    // The most slots in a row that hold an id or held one: what a lookup may
    // walk at worst.
    size_t longestRun() const;

    template<typename Hash>
    void insert(EntryId id, size_t hash, const Hash &hashOf);
    // The ids whose key has this hash, for the caller to compare.
    template<typename Visit>
    void visit(size_t hash, const Visit &visit) const;
    template<typename Hash>
    void erase(EntryId id, size_t hash, const Hash &hashOf);

private:
    template<typename Hash>
    void grow(const Hash &hashOf);

    static constexpr EntryId kEmpty = 0;
    static constexpr EntryId kErased = 0xFFFFFFFF;
    std::vector<EntryId> m_slots;
    size_t m_size = 0;
    size_t m_erased = 0;
};

class FolderIndex
{
public:
    FolderIndex();

    // A tree's root at an absolute path.
    EntryId addRoot(std::string_view path, qint64 modified);
    const std::vector<EntryId> &roots() const { return m_roots; }

    // For a build that numbers its folders itself: ids below limit become
    // available, entries are placed at their ids (a parent before its
    // children), and the ids left over are freed at the end.
    void reserveIds(EntryId limit);
    void place(EntryId id, EntryId parent, std::string_view name, qint64 modified, quint32 flags, qint32 watch);
    void finishPlacing();

    // While ids are held, a removed entry's id is not given to a new one, so
    // that a caller holding ids looked at earlier never takes a new folder
    // for the old one.
    void holdRemovedIds(bool hold) { m_holdRemovedIds = hold; }

    // The child of parent by that name; 0 when there is none.
    EntryId child(EntryId parent, std::string_view name) const;
    // Adds a child that parent does not have yet.
    EntryId addChild(EntryId parent, std::string_view name, qint64 modified, quint32 flags = 0);
    // Moves an entry, with everything below it, under another parent and name
    // (which that parent must not have yet).
    void move(EntryId id, EntryId newParent, std::string_view newName);
    // Removes the entry and everything below it; calls released with each
    // watch that no remaining entry shares.
    void remove(EntryId id, const std::function<void(qint32 watch)> &released);

    const FolderEntry &entry(EntryId id) const { return m_entries[id]; }
    bool isLive(EntryId id) const { return id > 0 && id < m_entries.size() && (m_entries[id].flags & Live); }
    std::string_view name(EntryId id) const { return nameBytes(m_entries[id].name); }
    bool isApplication(EntryId id) const;
    std::string path(EntryId id) const;
    // The root of the tree that holds the entry.
    EntryId rootOf(EntryId id) const;
    bool isBelow(EntryId id, EntryId ancestor) const;

    void setModified(EntryId id, qint64 modified) { m_entries[id].modified = modified; }
    // An unread folder's modification time is unknown, so that every check
    // reads it again (and a saved index keeps it so, though not the flag).
    void setUnread(EntryId id, bool unread);
    void setWatch(EntryId id, qint32 watch);
    // Folders neither watched nor marked (mount points aside: they are never
    // entered), and folders whose list could not be read: what a search must
    // look at on the disk before it may trust the index.
    size_t unwatchedCount() const { return m_unwatched; }
    size_t unreadCount() const { return m_unread; }
    // The entries watched by that watch (two, where a folder is mounted twice).
    std::vector<EntryId> entriesWithWatch(qint32 watch) const;
    bool isWatchShared(qint32 watch, EntryId besides) const;

    // Every entry by that name, in no particular order.
    template<typename Visit>
    void forEachNamed(std::string_view name, const Visit &visit) const;
    // The children of a folder.
    template<typename Visit>
    void forEachChild(EntryId parent, const Visit &visit) const;

    // One past the largest id in use: ids are below it.
    EntryId idLimit() const { return EntryId(m_entries.size()); }
    size_t folderCount() const { return m_live; }
    size_t memoryBytes() const;
    // The most slots a lookup by name, by parent and name or by watch may
    // walk (for the figures: names made to collide show here).
    size_t longestProbe() const;

private:
    quint32 internName(std::string_view name);
    void releaseName(quint32 name);
    std::string_view nameBytes(quint32 name) const
    {
        const NameRecord &record = m_names[name];
        return std::string_view(m_nameBytes).substr(record.offset, record.length);
    }
    quint32 findName(std::string_view name) const;
    EntryId newEntry();
    static bool isUnwatched(const FolderEntry &entry)
    {
        return (entry.flags & Live) && !(entry.flags & MountPoint) && entry.watch == kNoWatch;
    }
    void link(EntryId id, EntryId parent, quint32 name);
    void unlink(EntryId id);
    size_t childHash(EntryId parent, quint32 name) const;
    size_t childHashOf(EntryId id) const { return childHash(m_entries[id].parent, m_entries[id].name); }
    static size_t watchHash(qint32 watch);
    static size_t bytesHash(std::string_view bytes);

    struct NameRecord {
        quint32 offset = 0;
        quint32 length = 0;
        quint32 uses = 0;
        EntryId firstEntry = 0;
    };

    std::vector<FolderEntry> m_entries; // [0] unused
    EntryId m_freeEntries = 0;          // chained through nextSibling
    bool m_holdRemovedIds = false;
    size_t m_live = 0;
    size_t m_unwatched = 0;
    size_t m_unread = 0;
    std::vector<EntryId> m_roots;

    std::string m_nameBytes;
    size_t m_deadNameBytes = 0;
    std::vector<NameRecord> m_names; // [0] unused
    std::vector<quint32> m_freeNames;

    IdTable m_children; // by parent and name
    IdTable m_watches;  // by watch
    IdTable m_nameTable; // name ids by their bytes
};

template<typename Visit>
void FolderIndex::forEachNamed(std::string_view name, const Visit &visit) const
{
    const quint32 found = findName(name);
    if (!found)
        return;
    for (EntryId id = m_names[found].firstEntry; id; id = m_entries[id].nextSameName)
        visit(id);
}

template<typename Visit>
void FolderIndex::forEachChild(EntryId parent, const Visit &visit) const
{
    for (EntryId id = m_entries[parent].firstChild; id;) {
        const EntryId next = m_entries[id].nextSibling; // the visit may remove id
        visit(id);
        id = next;
    }
}

} // namespace mdindex
