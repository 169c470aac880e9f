/*
 * Keeps a FolderIndex in line with the folders on disk. A report about one name goes through
 * reconcile, which ends in remove, addTree or reread; a check of many folders goes through
 * checkFolders, which gathers its looks first and applies them afterwards. Both routes lead to
 * readFolder, which compares a folder's listing with its children in the index and works down
 * through whatever is new. A new folder gets its watch before it is looked at and listed, so a
 * change in between is either reported or found by the listing. Two sets of roots decide, for a
 * whole tree, whether its folders go by a mark, by watches of their own or by neither.
 */
#include "desktop/mdindex/IndexUpdater.h"

#include "desktop/mdindex/FolderLooks.h"
#include "desktop/mdindex/FolderReading.h"

#include <algorithm>
#include <deque>
#include <memory>

#include <sys/stat.h>

namespace mdindex {

// Sorts the roots already in the index into marked, unwatchable and the rest, which go by watches.
// Roots added later are sorted by addRootTree.
IndexUpdater::IndexUpdater(FolderIndex &index, FolderWatches &watches, FileSystemMarks *marks,
                           const platform::SearchScope &scope)
    : m_index(index), m_watches(watches), m_marks(marks), m_scope(scope)
{
    for (const EntryId root : m_index.roots()) {
        if (m_marks && m_marks->covers(std::string(m_index.name(root)))) {
            m_markedRoots.insert(root);
            continue;
        }
        // A root that cannot be opened counts as unwatchable, just like one whose file system
        // reports no changes.
        const int descriptor = ::open(std::string(m_index.name(root)).c_str(), kFolderOpenFlags);
        if (descriptor < 0 || !reportsChanges(descriptor))
            m_unwatchableRoots.insert(root);
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

void IndexUpdater::addMissingRoots()
{
    for (const std::string &root : m_scope.roots) {
        const auto &roots = m_index.roots();
        if (std::none_of(roots.begin(), roots.end(), [&](EntryId id) { return m_index.name(id) == root; }))
            addRootTree(root);
    }
}

EntryId IndexUpdater::entryAtPath(std::string_view path) const
{
    bool exact = false;
    const EntryId entry = nearestEntry(path, &exact);
    return exact ? entry : 0;
}

// Picks the longest matching root, then goes down one path component at a time. With the roots /
// and /home, the path /home/a/b starts at /home with a/b left over. If a is known and b is not,
// the result is the entry of a, with *exact false.
EntryId IndexUpdater::nearestEntry(std::string_view path, bool *exact) const
{
    *exact = false;
    // The tree whose root is the longest leading part of the path.
    EntryId tree = 0;
    std::string_view rest;
    for (const EntryId root : m_index.roots()) {
        const std::string_view rootPath = m_index.name(root);
        std::string_view remainder;
        // A root matches only at a component boundary: /home covers /home/a but not /home2, where
        // the character after the root is no slash. The root / needs its own case because it
        // already ends in the slash.
        if (path == rootPath)
            remainder = {};
        else if (rootPath == "/" && path.starts_with('/'))
            remainder = path.substr(1);
        else if (path.starts_with(rootPath) && path.size() > rootPath.size() && path[rootPath.size()] == '/')
            remainder = path.substr(rootPath.size() + 1);
        else
            continue;
        if (!tree || rootPath.size() > m_index.name(tree).size()) {
            tree = root;
            rest = remainder;
        }
    }
    EntryId at = tree;
    while (at && !rest.empty()) {
        // The index holds a mount point as a name only, so a path through one has no nearest
        // folder here, and the answer is 0 rather than the mount point.
        if (m_index.entry(at).flags & MountPoint)
            return 0;
        const size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        // A doubled or trailing slash gives an empty component. Such paths are turned down, as are
        // those with dots, because the index knows folders by their plain names only.
        if (component.empty() || component == "." || component == "..")
            return 0;
        const EntryId next = m_index.child(at, component);
        if (!next)
            return at;
        at = next;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (at && (m_index.entry(at).flags & MountPoint))
        return 0;
    *exact = at != 0;
    return at;
}

// The answer belongs to the root, so it is the same for a whole tree. Marked trees say no here,
// since their folders need no watches of their own.
bool IndexUpdater::watchable(EntryId entry) const
{
    const EntryId root = m_index.rootOf(entry);
    return !m_unwatchableRoots.contains(root) && !m_markedRoots.contains(root);
}

qint32 IndexUpdater::watchFor(EntryId member, const char *path, FolderWatches::Found found)
{
    if (isMarked(member))
        return kMarked;
    return watchable(member) ? m_watches.add(path, found) : kNoWatch;
}

void IndexUpdater::remove(EntryId entry)
{
    ++m_changes;
    m_index.remove(entry, [this](qint32 watch) { m_watches.remove(watch); });
}

// Returns 0 when no folder is at the path any more. A mount point gets an entry with no
// modification time and no watch, and nothing below it is read.
EntryId IndexUpdater::addTree(EntryId parent, std::string_view name, std::optional<qint32> knownWatch)
{
    const std::string path = childPath(m_index.path(parent), name);
    ++m_changes;
    if (m_scope.mountPoints.contains(path))
        return m_index.addChild(parent, name, 0, MountPoint);
    // A knownWatch that is present is used as it is, even when it holds kNoWatch; only an absent
    // one makes this ask for a new watch.
    const qint32 watch = knownWatch ? *knownWatch : watchFor(parent, path.c_str());
    struct stat status;
    // lstat does not follow a symbolic link, so a link to a folder is not taken for one. The watch
    // just obtained is given back, as no entry will hold it.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        m_watches.remove(watch);
        return 0;
    }
    const EntryId id = m_index.addChild(parent, name, settledModificationTime(status.st_mtim));
    m_index.setWatch(id, watch);
    readFolder(id, path);
    return id;
}

// Prefers a mark over watches, and tries to set one where none covers the path yet. A root that
// cannot be opened adds nothing, so addMissingRoots tries it again on its next call.
void IndexUpdater::addRootTree(const std::string &path)
{
    const bool marked = m_marks && (m_marks->covers(path) || m_marks->mark(path));
    const qint32 watch = marked ? kMarked : m_watches.add(path.c_str());
    const int descriptor = ::open(path.c_str(), kFolderOpenFlags);
    struct stat status;
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
        if (descriptor >= 0)
            ::close(descriptor);
        m_watches.remove(watch);
        return;
    }
    const bool reports = reportsChanges(descriptor);
    ::close(descriptor);
    ++m_changes;
    const EntryId root = m_index.addRoot(path, settledModificationTime(status.st_mtim));
    if (marked) {
        m_index.setWatch(root, kMarked);
        // The root has to be in its set before readFolder runs, because watchFor asks for the
        // root's kind for each subfolder found.
        m_markedRoots.insert(root);
    } else if (reports) {
        m_index.setWatch(root, watch);
    } else {
        m_watches.remove(watch);
        m_unwatchableRoots.insert(root);
    }
    readFolder(root, path);
}

// Compares times in nanoseconds: 5 s and 20 ns become 5000000020. A held time of 0 means none is
// known, so the folder is read whatever the disk says.
void IndexUpdater::rereadIfChanged(EntryId folder, const struct timespec &modifiedNow)
{
    const qint64 modified = qint64(modifiedNow.tv_sec) * 1000000000 + modifiedNow.tv_nsec;
    const qint64 known = m_index.entry(folder).modified;
    if (known != 0 && known == modified)
        return;
    // The time stored was taken before the listing. A folder changed while it is being read then
    // has a later time on disk, and the next check reads it again.
    m_index.setModified(folder, settledModificationTime(modifiedNow));
    readFolder(folder, m_index.path(folder));
    // A folder that stays unreadable is no change, or it would be saved again at every check.
    if (m_index.entry(folder).modified != known)
        ++m_changes;
}

// Suppose the index holds a and b, and the disk has a and c: a is kept, b is removed, and c is
// added and queued for a listing of its own. Children that are kept are not queued, so a changed
// folder costs one listing plus those of its new subfolders.
void IndexUpdater::readFolder(EntryId folder, const std::string &path)
{
    // Everything below a folder that is new to the index, breadth first.
    std::deque<std::pair<EntryId, std::string>> queue{{folder, path}};
    const std::unique_ptr<char[]> buffer(new char[kEntryBufferSize]);
    while (!queue.empty()) {
        auto [id, folderPath] = std::move(queue.front());
        queue.pop_front();
        const int descriptor = ::open(folderPath.c_str(), kFolderOpenFlags);
        if (descriptor < 0) {
            if (m_index.isLive(id))
                m_index.setUnread(id, true);
            continue;
        }
        ++m_foldersRead;
        std::vector<std::string> onDisk;
        const bool whole = forEachSubfolder(descriptor, buffer.get(), countsSubfolders(descriptor), nullptr,
                                            [&](const char *, std::string_view name) { onDisk.emplace_back(name); });
        ::close(descriptor);
        m_index.setUnread(id, !whole);
        // Each name on the disk finds its entry through the index's own table;
        // the children left unfound are gone. A folder of a hundred thousand
        // folders costs as many lookups, not their square.
        std::vector<EntryId> kept;
        // These are views into the strings of onDisk, which must therefore stay unchanged until
        // the last loop is done.
        std::vector<std::string_view> added;
        for (const std::string &name : onDisk) {
            if (const EntryId child = m_index.child(id, name))
                kept.push_back(child);
            else
                added.push_back(name);
        }
        std::sort(kept.begin(), kept.end());
        std::vector<EntryId> gone;
        // An incomplete listing proves nothing about the names it lacks, so nothing is removed
        // then. Children that are gone are collected first and removed afterwards, so that the
        // list of children does not change while it is walked.
        m_index.forEachChild(id, [&](EntryId child) {
            if (whole && !std::binary_search(kept.begin(), kept.end(), child))
                gone.push_back(child);
        });
        for (const EntryId child : gone)
            remove(child);
        for (const std::string_view name : added) {
            std::string childFolder = childPath(folderPath, name);
            if (m_scope.mountPoints.contains(childFolder)) {
                m_index.addChild(id, name, 0, MountPoint);
                ++m_changes;
                continue;
            }
            const qint32 watch = watchFor(id, childFolder.c_str());
            struct stat status;
            // The folder may have vanished since it was listed, or the name may now belong to
            // something else. It is left out, and its watch is given back.
            if (::lstat(childFolder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
                m_watches.remove(watch);
                continue;
            }
            const EntryId child = m_index.addChild(id, name, settledModificationTime(status.st_mtim));
            ++m_changes;
            m_index.setWatch(child, watch);
            queue.emplace_back(child, std::move(childFolder));
        }
    }
}

// Takes a name as a hint only and looks at what is there now. No folder on disk means the entry
// goes, and a folder without an entry is added. When both exist, the watch decides whether it is
// still the same folder.
void IndexUpdater::reconcile(EntryId parent, std::string_view name)
{
    if (!m_index.isLive(parent) || (m_index.entry(parent).flags & MountPoint))
        return;
    const std::string path = childPath(m_index.path(parent), name);
    struct stat status;
    const bool isFolder = ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    const EntryId known = m_index.child(parent, name);
    if (!isFolder) {
        if (known)
            remove(known);
        return;
    }
    if (!known) {
        addTree(parent, name);
        return;
    }
    if (m_index.entry(known).flags & MountPoint)
        return;
    // A folder reported made or removed whose name the index holds was
    // replaced meanwhile: with nothing that tells one folder from another on
    // a marked file system, it is read anew.
    if (m_index.entry(known).watch == kMarked) {
        remove(known);
        addTree(parent, name);
        return;
    }
    // The same folder keeps its watch; another one in its place has another.
    if (const qint32 current = m_index.entry(known).watch; current != kNoWatch) {
        const qint32 watch = m_watches.identify(path.c_str());
        if (watch == current)
            return;
        remove(known);
        // The watch that identify returned belongs to the folder now at this path, so it is handed
        // on rather than asked for a second time.
        addTree(parent, name, watch);
        return;
    }
    // Its watch ended (the folder went, and one of its name may have come):
    // the folder there now is watched where it can be, and read.
    if (const qint32 watch = watchFor(known, path.c_str()); watch != kNoWatch)
        m_index.setWatch(known, watch);
    reread(known);
}

// Reads the list whatever the modification time says, unlike rereadIfChanged, and always counts as
// a change.
void IndexUpdater::reread(EntryId folder)
{
    if (!m_index.isLive(folder) || (m_index.entry(folder).flags & MountPoint))
        return;
    const std::string path = m_index.path(folder);
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        remove(folder);
        return;
    }
    m_index.setModified(folder, settledModificationTime(status.st_mtim));
    ++m_changes;
    readFolder(folder, path);
}

bool IndexUpdater::move(EntryId entry, EntryId newParent, std::string_view newName)
{
    // A folder cannot go below itself, and a name already taken has to be settled by reconcile
    // first. Both places must also be covered in the same way, by mark, by watches or by neither,
    // since the entries keep the watch values they have.
    if (!m_index.isLive(entry) || !m_index.isLive(newParent) || m_index.child(newParent, newName)
        || m_index.isBelow(newParent, entry) || newParent == entry
        || watchable(newParent) != watchable(entry) || isMarked(newParent) != isMarked(entry))
        return false;
    const std::string path = childPath(m_index.path(newParent), newName);
    struct stat status;
    if (m_scope.mountPoints.contains(path) || ::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    // Its watches go with it: the kernel watches folders, not paths.
    if (m_index.entry(entry).watch >= 0 && m_watches.identify(path.c_str()) != m_index.entry(entry).watch)
        return false;
    m_index.move(entry, newParent, newName);
    ++m_changes;
    return true;
}

bool IndexUpdater::checkAll(std::stop_token stop)
{
    addMissingRoots();
    // The ids are collected after the missing roots were added, so those are checked too. Mount
    // points are left out because the index does not look inside them.
    std::vector<EntryId> folders;
    folders.reserve(m_index.folderCount());
    for (EntryId id = 1; id < m_index.idLimit(); ++id) {
        if (m_index.isLive(id) && !(m_index.entry(id).flags & MountPoint))
            folders.push_back(id);
    }
    return checkFolders(folders, false, stop);
}

// Depth is the number of parents above a folder: below the root /home, the folder /home/a/b has
// depth 2 and the root itself 0. Folders of equal depth are ordered by id.
std::vector<EntryId> IndexUpdater::unwatchedNearestFirst() const
{
    std::vector<std::pair<quint32, EntryId>> byDepth;
    for (EntryId id = 1; id < m_index.idLimit(); ++id) {
        const FolderEntry &entry = m_index.entry(id);
        if (!(entry.flags & Live) || (entry.flags & MountPoint) || entry.watch != kNoWatch || !watchable(id))
            continue;
        quint32 depth = 0;
        for (EntryId at = entry.parent; at; at = m_index.entry(at).parent)
            ++depth;
        byDepth.emplace_back(depth, id);
    }
    std::sort(byDepth.begin(), byDepth.end());
    std::vector<EntryId> folders;
    folders.reserve(byDepth.size());
    for (const auto &[depth, id] : byDepth)
        folders.push_back(id);
    return folders;
}

bool IndexUpdater::watchFolders(const std::vector<EntryId> &folders)
{
    std::vector<EntryId> unwatched;
    for (const EntryId id : folders) {
        if (m_index.isLive(id) && m_index.entry(id).watch == kNoWatch)
            unwatched.push_back(id);
    }
    checkFolders(unwatched, true, {});
    // Turns false at nine tenths of the limit: with a limit of 1000, a count of 899 still gives
    // true and 900 gives false. A caller that stops there leaves the remainder for folders that
    // turn up later.
    return m_watches.count() < m_watches.limit() - m_watches.limit() / 10;
}

size_t IndexUpdater::checkUncovered(const std::vector<EntryId> &tops)
{
    addMissingRoots();
    if (m_index.unwatchedCount() == 0 && m_index.unreadCount() == 0)
        return 0;
    const auto inScope = [&](EntryId id) {
        return std::any_of(tops.begin(), tops.end(), [&](EntryId top) { return id == top || m_index.isBelow(id, top); });
    };
    std::vector<EntryId> folders;
    for (EntryId id = 1; id < m_index.idLimit(); ++id) {
        const FolderEntry &entry = m_index.entry(id);
        if (!(entry.flags & Live) || (entry.flags & MountPoint))
            continue;
        // A folder that could not be read is included even if it is watched or marked, because its
        // list in the index may be incomplete.
        if ((entry.watch == kNoWatch || (entry.flags & Unread)) && inScope(id))
            folders.push_back(id);
    }
    checkFolders(folders, true, {});
    return folders.size();
}

bool IndexUpdater::checkFolders(const std::vector<EntryId> &folders, bool giveWatches, std::stop_token stop)
{
    const std::vector<FolderLook> looks = lookAtFolders(
        m_index, folders,
        [this, giveWatches](EntryId id, const char *path) {
            // A folder in a marked tree gets kMarked even when no watches are to be given. That is
            // how entries loaded from disk, which come back without a watch, regain it in
            // checkAll.
            if (!giveWatches || m_index.entry(id).watch != kNoWatch)
                return isMarked(id) ? kMarked : kNoWatch;
            return watchFor(id, path, FolderWatches::Found::Existing);
        },
        stop);
    // Nothing has been applied to the entries yet, so stopping leaves them as they were. The one
    // caller that passes a real stop token asks for no watches, so none is left without an owner.
    if (stop.stop_requested())
        return false;
    // The looks refer to folders by id, while the loop removes and adds folders. An id given to a
    // new folder midway would pass the isLive test below and receive another folder's look.
    m_index.holdRemovedIds(true);
    for (const FolderLook &look : looks) {
        if (!m_index.isLive(look.id)) {
            // Gone with a folder above it: its watch goes too, unless the
            // folder is in the index elsewhere (moved) and keeps it.
            if (look.watch >= 0 && !m_index.isWatchShared(look.watch, 0))
                m_watches.remove(look.watch);
            continue;
        }
        if (!look.isFolder) {
            m_watches.remove(look.watch);
            remove(look.id);
            continue;
        }
        const qint32 current = m_index.entry(look.id).watch;
        // kNoWatch in a look means that none was given, and the entry keeps what it has. A watch
        // that is replaced is dropped only if no other entry uses it.
        if (current != look.watch && look.watch != kNoWatch) {
            if (current >= 0 && !m_index.isWatchShared(current, look.id))
                m_watches.remove(current);
            m_index.setWatch(look.id, look.watch);
        }
        rereadIfChanged(look.id, look.modified);
    }
    m_index.holdRemovedIds(false);
    return true;
}

// Does for one folder what checkFolders does for many. A folder that is gone is passed to
// reconcile, which looks again and adds whatever has taken its name meanwhile; a root has no
// parent to reconcile under and is simply removed.
void IndexUpdater::checkFolder(EntryId id)
{
    if (!m_index.isLive(id) || (m_index.entry(id).flags & MountPoint))
        return;
    const std::string path = m_index.path(id);
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        if (m_index.entry(id).parent)
            reconcile(m_index.entry(id).parent, std::string(m_index.name(id)));
        else
            remove(id);
        return;
    }
    if (m_index.entry(id).watch == kNoWatch) {
        if (const qint32 watch = watchFor(id, path.c_str(), FolderWatches::Found::Existing); watch != kNoWatch)
            m_index.setWatch(id, watch);
    }
    rereadIfChanged(id, status.st_mtim);
}

} // namespace mdindex
