/*
 * Keeps trees of folders in one array, where entries refer to each other by index and 0 means
 * none. An entry hangs in its parent's list of children and in the list of entries with the same
 * name, and hash tables of ids find it by parent and name or by watch, and find names by their
 * bytes. The tables store no keys but have them computed from the entries, so an id must leave its
 * table before the fields behind its key change.
 */
#include "desktop/mdindex/FolderIndex.h"

#include "platform/metadata/EntryMatcher.h"

#include <QHashFunctions>
#include <QRandomGenerator>

#include <algorithm>

namespace mdindex {

// IdTable: linear probing over a power-of-two array, kept at most three
// quarters full (erased slots counted), grown to at most three eighths.

void IdTable::clear()
{
    m_slots.clear();
    m_size = 0;
    m_erased = 0;
}

size_t IdTable::longestRun() const
{
    // Runs may wrap around the end of the array: start after an empty slot.
    const auto empty = std::find(m_slots.begin(), m_slots.end(), kEmpty);
    if (empty == m_slots.end())
        return m_slots.size();
    const size_t start = size_t(empty - m_slots.begin());
    size_t longest = 0;
    size_t run = 0;
    // Counting from 1 up to the size visits each slot once and ends on the empty one at start, so
    // a run across the array's end is counted whole.
    for (size_t i = 1; i <= m_slots.size(); ++i) {
        run = m_slots[(start + i) & (m_slots.size() - 1)] == kEmpty ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

template<typename Hash>
void IdTable::grow(const Hash &hashOf)
{
    size_t capacity = 16;
    // Only living ids count, so a table clogged with erased slots may be rebuilt at its old size:
    // 5 ids and 7 erased in 16 slots give 6 * 8 = 48, not above 16 * 3, and 16 stays. With 12 ids,
    // 13 * 8 = 104 is above 32 * 3 = 96 and leads to 64.
    while (capacity * 3 < (m_size + 1) * 8)
        capacity *= 2;
    std::vector<EntryId> old;
    old.swap(m_slots);
    m_slots.assign(capacity, kEmpty);
    m_erased = 0;
    const size_t mask = capacity - 1;
    for (const EntryId id : old) {
        if (id == kEmpty || id == kErased)
            continue;
        size_t i = hashOf(id) & mask;
        while (m_slots[i] != kEmpty)
            i = (i + 1) & mask;
        m_slots[i] = id;
    }
}

// Does not look whether the id is there already, so the caller must not insert it twice.
template<typename Hash>
void IdTable::insert(EntryId id, size_t hash, const Hash &hashOf)
{
    // This keeps at least a quarter of the slots empty, and an empty slot is what ends the walks
    // in visit and erase.
    if ((m_size + m_erased + 1) * 4 > m_slots.size() * 3)
        grow(hashOf);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (m_slots[i] == kEmpty || m_slots[i] == kErased) {
            if (m_slots[i] == kErased)
                --m_erased;
            m_slots[i] = id;
            ++m_size;
            return;
        }
    }
}

// The visitor also meets ids of other hashes that share the run, so it must compare the key
// itself; returning true ends the walk.
template<typename Visit>
void IdTable::visit(size_t hash, const Visit &visit) const
{
    if (m_slots.empty())
        return;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask; m_slots[i] != kEmpty; i = (i + 1) & mask) {
        if (m_slots[i] != kErased && visit(m_slots[i]))
            return;
    }
}

template<typename Hash>
void IdTable::erase(EntryId id, size_t hash, const Hash &)
{
    if (m_slots.empty())
        return;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask; m_slots[i] != kEmpty; i = (i + 1) & mask) {
        if (m_slots[i] == id) {
            // Emptying the slot would end a lookup too early for ids that were pushed past it, so
            // it is marked instead, and a later insert may reuse it.
            m_slots[i] = kErased;
            --m_size;
            ++m_erased;
            return;
        }
    }
}

namespace {

// Folder names come from anyone who may make a folder in the scope (the
// default one holds /tmp), and a public hash lets them pick names that all
// land on one slot, so that every insertion walks past all the others. Every
// hash of the tables is keyed with a random key of this process's own: names
// picked to collide elsewhere spread out here like any others.
quint64 processKey()
{
    static const quint64 key = QRandomGenerator::system()->generate64() | 1; // 0 would leave names unkeyed
    return key;
}

size_t mix(quint64 value)
{
    // The finaliser of MurmurHash3 over the keyed value: every bit of the
    // input moves every bit.
    value ^= processKey();
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return size_t(value);
}

constexpr EntryId kMaxEntries = 0xFFFFFF00; // far from the table's markers

} // namespace

FolderIndex::FolderIndex()
{
    // Slot 0 of both arrays stays unused, so that 0 can mean none and no real id equals the
    // tables' empty marker.
    m_entries.resize(1);
    m_names.resize(1);
}

size_t FolderIndex::childHash(EntryId parent, quint32 name) const
{
    // Parent 5 and name 7 give 0x0000000500000007, so two different pairs cannot be equal before
    // mixing.
    return mix((quint64(parent) << 32) | name);
}

size_t FolderIndex::watchHash(qint32 watch)
{
    return mix(quint32(watch));
}

size_t FolderIndex::bytesHash(std::string_view bytes)
{
    // Qt's keyed hash of bytes (AES rounds or SipHash, as the processor allows).
    return qHashBits(bytes.data(), bytes.size(), size_t(processKey()));
}

quint32 FolderIndex::findName(std::string_view name) const
{
    quint32 found = 0;
    m_nameTable.visit(bytesHash(name), [&](EntryId candidate) {
        if (nameBytes(candidate) != name)
            return false;
        found = candidate;
        return true;
    });
    return found;
}

// Each call counts one use, which a later releaseName() has to give back.
quint32 FolderIndex::internName(std::string_view name)
{
    if (const quint32 found = findName(name)) {
        ++m_names[found].uses;
        return found;
    }
    quint32 id;
    if (!m_freeNames.empty()) {
        id = m_freeNames.back();
        m_freeNames.pop_back();
    } else {
        id = quint32(m_names.size());
        m_names.emplace_back();
    }
    m_names[id] = {quint32(m_nameBytes.size()), quint32(name.size()), 1, 0};
    m_nameBytes.append(name);
    m_nameTable.insert(id, bytesHash(name), [this](EntryId n) { return bytesHash(nameBytes(n)); });
    return id;
}

void FolderIndex::releaseName(quint32 name)
{
    NameRecord &record = m_names[name];
    if (--record.uses > 0)
        return;
    // The hash is taken from the name's bytes, so this must come before the record is cleared.
    m_nameTable.erase(name, bytesHash(nameBytes(name)), [this](EntryId n) { return bytesHash(nameBytes(n)); });
    m_deadNameBytes += record.length;
    record = {};
    m_freeNames.push_back(name);
    // Compacting waits until at least 1 MiB is dead and that is half of all the bytes or more: 1
    // MiB dead out of 3 waits, out of 2 it is cleared away.
    if (m_deadNameBytes < (1u << 20) || m_deadNameBytes * 2 < m_nameBytes.size())
        return;
    // Most of the bytes belong to names gone: keep only the living ones.
    std::string kept;
    kept.reserve(m_nameBytes.size() - m_deadNameBytes);
    // Only offsets change here: ids and contents stay, so the name table needs no rebuild. Views
    // obtained from name() before this are no longer valid.
    for (NameRecord &living : m_names) {
        if (living.uses == 0)
            continue;
        const quint32 offset = quint32(kept.size());
        kept.append(m_nameBytes, living.offset, living.length);
        living.offset = offset;
    }
    m_nameBytes.swap(kept);
    m_nameBytes.shrink_to_fit();
    m_deadNameBytes = 0;
}

// Takes the id freed last, or grows the array when none is free or removed ids are held. Growing
// can move the entries, so no reference into m_entries may be kept across this call.
EntryId FolderIndex::newEntry()
{
    if (m_freeEntries && !m_holdRemovedIds) {
        const EntryId id = m_freeEntries;
        m_freeEntries = m_entries[id].nextSibling;
        m_entries[id] = {};
        return id;
    }
    Q_ASSERT(m_entries.size() < kMaxEntries);
    m_entries.emplace_back();
    return EntryId(m_entries.size() - 1);
}

// Puts the entry at the front of its lists. A root, with parent 0, joins only the list of its name
// and not m_children, so child() does not find it; entering it in m_roots is left to the caller.
void FolderIndex::link(EntryId id, EntryId parent, quint32 name)
{
    FolderEntry &entry = m_entries[id];
    entry.parent = parent;
    entry.name = name;
    entry.previousSameName = 0;
    entry.nextSameName = m_names[name].firstEntry;
    if (entry.nextSameName)
        m_entries[entry.nextSameName].previousSameName = id;
    m_names[name].firstEntry = id;
    if (!parent)
        return;
    entry.previousSibling = 0;
    entry.nextSibling = m_entries[parent].firstChild;
    if (entry.nextSibling)
        m_entries[entry.nextSibling].previousSibling = id;
    m_entries[parent].firstChild = id;
    m_children.insert(id, childHash(parent, name), [this](EntryId e) { return childHashOf(e); });
}

// Leaves parent and name standing in the entry: the erase below computes its key from them, and
// remove() still has to release the name afterwards.
void FolderIndex::unlink(EntryId id)
{
    FolderEntry &entry = m_entries[id];
    if (entry.previousSameName)
        m_entries[entry.previousSameName].nextSameName = entry.nextSameName;
    else
        m_names[entry.name].firstEntry = entry.nextSameName;
    if (entry.nextSameName)
        m_entries[entry.nextSameName].previousSameName = entry.previousSameName;
    entry.nextSameName = entry.previousSameName = 0;
    if (!entry.parent)
        return;
    m_children.erase(id, childHashOf(id), [this](EntryId e) { return childHashOf(e); });
    if (entry.previousSibling)
        m_entries[entry.previousSibling].nextSibling = entry.nextSibling;
    else
        m_entries[entry.parent].firstChild = entry.nextSibling;
    if (entry.nextSibling)
        m_entries[entry.nextSibling].previousSibling = entry.previousSibling;
    entry.nextSibling = entry.previousSibling = 0;
}

EntryId FolderIndex::addRoot(std::string_view path, qint64 modified)
{
    const EntryId id = newEntry();
    m_entries[id].flags = Live;
    m_entries[id].modified = modified;
    link(id, 0, internName(path));
    m_roots.push_back(id);
    ++m_live;
    ++m_unwatched;
    return id;
}

void FolderIndex::reserveIds(EntryId limit)
{
    Q_ASSERT(limit < kMaxEntries);
    if (limit > m_entries.size())
        m_entries.resize(limit);
}

void FolderIndex::place(EntryId id, EntryId parent, std::string_view name, qint64 modified, quint32 flags,
                        qint32 watch)
{
    m_entries[id] = {};
    m_entries[id].flags = Live | flags;
    m_entries[id].modified = modified;
    link(id, parent, internName(name));
    if (!parent)
        m_roots.push_back(id);
    // The entry still has kNoWatch here and is counted as such; setWatch() then takes it off the
    // count if it gets a watch or a mark.
    m_unwatched += isUnwatched(m_entries[id]);
    setWatch(id, watch);
    ++m_live;
}

void FolderIndex::finishPlacing()
{
    m_freeEntries = 0;
    // Going from the top down leaves the lowest free id at the head of the list: with ids 1 and 3
    // live below a limit of 5, id 2 is given out first, then 4.
    for (EntryId id = EntryId(m_entries.size()) - 1; id > 0; --id) {
        if (m_entries[id].flags & Live)
            continue;
        m_entries[id] = {};
        m_entries[id].nextSibling = m_freeEntries;
        m_freeEntries = id;
    }
}

EntryId FolderIndex::child(EntryId parent, std::string_view name) const
{
    const quint32 nameId = findName(name);
    // A name that was never interned, or is released by now, belongs to no folder at all, so the
    // children need not be searched.
    if (!nameId)
        return 0;
    EntryId found = 0;
    m_children.visit(childHash(parent, nameId), [&](EntryId candidate) {
        const FolderEntry &entry = m_entries[candidate];
        if (entry.parent != parent || entry.name != nameId)
            return false;
        found = candidate;
        return true;
    });
    return found;
}

EntryId FolderIndex::addChild(EntryId parent, std::string_view name, qint64 modified, quint32 flags)
{
    const EntryId id = newEntry();
    m_entries[id].flags = Live | flags;
    m_entries[id].modified = modified;
    link(id, parent, internName(name));
    ++m_live;
    m_unwatched += isUnwatched(m_entries[id]);
    return id;
}

// Entries below keep their parent's id, so neither their links nor their hashes change, however
// large the subtree. The new parent must not lie within it, or the walks up to the root would not
// end.
void FolderIndex::move(EntryId id, EntryId newParent, std::string_view newName)
{
    const quint32 oldName = m_entries[id].name;
    // Interned before the old name is released, so that a move under the same name takes its uses
    // from 1 to 2 and back instead of freeing the record.
    const quint32 name = internName(newName);
    unlink(id);
    releaseName(oldName);
    link(id, newParent, name);
}

void FolderIndex::remove(EntryId id, const std::function<void(qint32 watch)> &released)
{
    // Every entry of the subtree, parents first; removed children first.
    std::vector<EntryId> subtree{id};
    for (size_t i = 0; i < subtree.size(); ++i) {
        for (EntryId child = m_entries[subtree[i]].firstChild; child; child = m_entries[child].nextSibling)
            subtree.push_back(child);
    }
    // Unlinking a child writes to its parent's entry, so the parent must not have been cleared and
    // freed yet.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        const EntryId gone = *it;
        FolderEntry &entry = m_entries[gone];
        const qint32 watch = entry.watch;
        m_unwatched -= isUnwatched(entry);
        m_unread -= (entry.flags & Unread) ? 1 : 0;
        if (watch >= 0) {
            m_watches.erase(gone, watchHash(watch), [this](EntryId e) { return watchHash(m_entries[e].watch); });
            // The entry has left m_watches already. Of two entries in the subtree with one watch,
            // the first still finds the other and the second finds none, so released is called
            // once. It runs while entry is held by reference and must not add entries.
            if (released && !isWatchShared(watch, gone))
                released(watch);
        }
        if (!entry.parent)
            std::erase(m_roots, gone);
        unlink(gone);
        releaseName(entry.name);
        m_entries[gone] = {};
        m_entries[gone].nextSibling = m_freeEntries;
        m_freeEntries = gone;
        --m_live;
    }
}

bool FolderIndex::isApplication(EntryId id) const
{
    return platform::kindOfEntry(name(id), true) == platform::ItemKind::Application;
}

// Climbs to the root, whose name is a whole path, then joins the names downwards. The id must name
// an entry, as 0 would leave the chain empty.
std::string FolderIndex::path(EntryId id) const
{
    std::vector<EntryId> chain;
    for (EntryId at = id; at; at = m_entries[at].parent)
        chain.push_back(at);
    std::string path(name(chain.back()));
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        // A root of "/" brings its own slash: "/", "usr" and "lib" give "/usr/lib", not
        // "//usr/lib".
        if (path != "/")
            path += '/';
        path += name(*it);
    }
    return path;
}

EntryId FolderIndex::rootOf(EntryId id) const
{
    while (m_entries[id].parent)
        id = m_entries[id].parent;
    return id;
}

bool FolderIndex::isBelow(EntryId id, EntryId ancestor) const
{
    // Starts at the parent, so an entry is not below itself.
    for (EntryId at = m_entries[id].parent; at; at = m_entries[at].parent) {
        if (at == ancestor)
            return true;
    }
    return false;
}

void FolderIndex::setUnread(EntryId id, bool unread)
{
    FolderEntry &entry = m_entries[id];
    // Only a real change of the flag moves the count, so repeated calls are harmless to it.
    // Clearing the flag leaves the modification time at 0 until setModified() is called.
    if (bool(entry.flags & Unread) != unread)
        m_unread += unread ? 1 : -1;
    if (unread) {
        entry.flags |= Unread;
        entry.modified = 0;
    } else {
        entry.flags &= ~quint32(Unread);
    }
}

void FolderIndex::setWatch(EntryId id, qint32 watch)
{
    FolderEntry &entry = m_entries[id];
    if (entry.watch == watch)
        return;
    // Taken off under the old watch and added back under the new one: going from kNoWatch to 7 or
    // to kMarked lowers the count by one, and a mount point changes nothing.
    m_unwatched -= isUnwatched(entry);
    // Only the kernel's own watches are found by watch: a mark is shared by
    // every folder of its file system.
    if (entry.watch >= 0)
        m_watches.erase(id, watchHash(entry.watch), [this](EntryId e) { return watchHash(m_entries[e].watch); });
    entry.watch = watch;
    m_unwatched += isUnwatched(entry);
    if (watch >= 0)
        m_watches.insert(id, watchHash(watch), [this](EntryId e) { return watchHash(m_entries[e].watch); });
}

std::vector<EntryId> FolderIndex::entriesWithWatch(qint32 watch) const
{
    std::vector<EntryId> found;
    m_watches.visit(watchHash(watch), [&](EntryId candidate) {
        if (m_entries[candidate].watch == watch)
            found.push_back(candidate);
        // Keeps the walk going, as several entries may have the same watch.
        return false;
    });
    return found;
}

bool FolderIndex::isWatchShared(qint32 watch, EntryId besides) const
{
    bool shared = false;
    m_watches.visit(watchHash(watch), [&](EntryId candidate) {
        shared = candidate != besides && m_entries[candidate].watch == watch;
        return shared;
    });
    return shared;
}

size_t FolderIndex::longestProbe() const
{
    return std::max({m_children.longestRun(), m_watches.longestRun(), m_nameTable.longestRun()});
}

size_t FolderIndex::memoryBytes() const
{
    // Capacities and not sizes are summed, since spare room takes memory too.
    return sizeof(*this) + m_entries.capacity() * sizeof(FolderEntry) + m_roots.capacity() * sizeof(EntryId)
        + m_nameBytes.capacity() + m_names.capacity() * sizeof(NameRecord) + m_freeNames.capacity() * sizeof(quint32)
        + m_children.memoryBytes() + m_watches.memoryBytes() + m_nameTable.memoryBytes();
}

} // namespace mdindex
