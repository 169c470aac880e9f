#include "desktop/mdindex/IndexBuild.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

namespace mdindex {

namespace {

constexpr size_t kEntryBufferSize = 256 * 1024;
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A change within this many seconds of a read could share its timestamp.
constexpr time_t kSettledSeconds = 2;

std::string childPath(std::string_view folder, std::string_view name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (folder != "/")
        path += '/';
    path += name;
    return path;
}

// ext4 and tmpfs give a folder two links plus one per subfolder, so a folder
// with two links has no subfolders and need not be read.
bool countsSubfolders(int descriptor)
{
    struct statfs fileSystem;
    return ::fstatfs(descriptor, &fileSystem) == 0
        && (fileSystem.f_type == EXT4_SUPER_MAGIC || fileSystem.f_type == TMPFS_MAGIC);
}

// Calls visit(name) for each subfolder of an open folder (name is the
// entry's own null-terminated bytes); false when it could not be read to its
// end. Where the file system fills a read until the folder ends (ext4,
// tmpfs), a read that leaves room for another entry was the last, which saves
// a call per folder.
template<typename Visit>
bool forEachSubfolder(int descriptor, char *buffer, bool fillsReads, std::stop_token *stop, const Visit &visit)
{
    for (;;) {
        if (stop && stop->stop_requested())
            return false;
        const ssize_t length = ::getdents64(descriptor, buffer, kEntryBufferSize);
        if (length == 0)
            return true;
        if (length < 0)
            return false;
        for (ssize_t offset = 0; offset < length;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat status;
                if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = IFTODT(status.st_mode);
            }
            if (type == DT_DIR)
                visit(entry->d_name, name);
        }
        if (fillsReads && kEntryBufferSize - size_t(length) >= sizeof(dirent64))
            return true;
    }
}

// The parallel build: workers share a stack of folders to read; every folder
// gets its id when its parent lists it, so parents always have the smaller id.
class ParallelBuild
{
public:
    ParallelBuild(const platform::SearchScope &scope, FolderWatches &watches, std::stop_token stop)
        : m_scope(scope), m_watches(watches), m_stop(std::move(stop))
    {
        ::clock_gettime(CLOCK_REALTIME, &m_started);
    }

    std::optional<FolderIndex> run()
    {
        const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
        m_outputs.resize(workers);
        for (const std::string &root : m_scope.roots)
            addRoot(root);
        const std::stop_callback wakeOnStop(m_stop, [this] { m_wake.notify_all(); });
        {
            std::vector<std::jthread> helpers;
            for (unsigned i = 1; i < workers; ++i) {
                try {
                    helpers.emplace_back([this, i] { work(i); });
                } catch (const std::system_error &) {
                    break;
                }
            }
            work(0);
        }
        for (const Pending &left : m_pending) {
            if (left.descriptor >= 0)
                ::close(left.descriptor);
        }
        if (m_stop.stop_requested())
            return std::nullopt;
        return merge();
    }

private:
    struct Record {
        EntryId id;
        EntryId parent;
        quint32 nameOffset;
        quint32 nameLength;
        qint32 watch;
        qint64 modified;
        quint32 flags;
    };
    struct Output {
        std::vector<Record> records;
        std::string names;
        std::vector<EntryId> unread; // folders whose list could not be read to its end
    };
    struct Pending {
        std::string path;
        EntryId id;
        int descriptor; // opened relative to the parent, or -1 to open by path
        bool watchable;
        bool countsSubfolders;
    };

    qint64 settled(const timespec &modified) const
    {
        if (m_started.tv_sec - modified.tv_sec < kSettledSeconds)
            return 0;
        return qint64(modified.tv_sec) * 1000000000 + modified.tv_nsec;
    }

    void addRoot(const std::string &root)
    {
        const qint32 watch = m_watches.add(root.c_str(), FolderWatches::Found::Existing);
        const int descriptor = ::open(root.c_str(), kFolderOpenFlags);
        struct stat status;
        if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
            if (descriptor >= 0)
                ::close(descriptor);
            m_watches.remove(watch); // no folder, no root: the check adds it once it exists
            return;
        }
        const bool watchable = reportsChanges(descriptor);
        const EntryId id = m_nextId++;
        Output &output = m_outputs[0];
        output.records.push_back({id, 0, quint32(output.names.size()), quint32(root.size()),
                                  watchable ? watch : kNoWatch, settled(status.st_mtim), 0});
        output.names += root;
        if (!watchable)
            m_watches.remove(watch);
        m_pending.push_back({root, id, descriptor, watchable, countsSubfolders(descriptor)});
        ++m_outstanding;
    }

    void work(unsigned self)
    {
        // A working folder of this thread's own, so that a watch names its
        // folder by one component, not a whole path the kernel walks again.
        const bool ownFolder = ::unshare(CLONE_FS) == 0;
        const std::unique_ptr<char[]> buffer(new char[kEntryBufferSize]);
        std::vector<Pending> children;
        Output &output = m_outputs[self];
        while (std::optional<Pending> folder = take()) {
            children.clear();
            read(std::move(*folder), buffer.get(), ownFolder, output, children);
            give(children);
        }
    }

    std::optional<Pending> take()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_stop.stop_requested())
                return std::nullopt;
            if (!m_pending.empty()) {
                Pending folder = std::move(m_pending.front());
                m_pending.pop_front();
                return folder;
            }
            if (m_outstanding == 0)
                return std::nullopt;
            m_wake.wait(lock);
        }
    }

    void give(std::vector<Pending> &children)
    {
        {
            const std::lock_guard lock(m_mutex);
            std::move(children.begin(), children.end(), std::back_inserter(m_pending));
            m_outstanding += children.size();
            --m_outstanding; // the folder just read
        }
        m_wake.notify_all();
    }

    void read(Pending folder, char *buffer, bool ownFolder, Output &output, std::vector<Pending> &children)
    {
        int descriptor = folder.descriptor;
        if (descriptor >= 0)
            --m_openFolders;
        else
            descriptor = ::open(folder.path.c_str(), kFolderOpenFlags);
        if (descriptor < 0) {
            // Unreadable (or gone meanwhile): read again once that may have changed.
            output.unread.push_back(folder.id);
            return;
        }
        const bool relative = ownFolder && ::fchdir(descriptor) == 0;
        const bool whole = forEachSubfolder(descriptor, buffer, folder.countsSubfolders, &m_stop, [&](const char *rawName, std::string_view name) {
            std::string path = childPath(folder.path, name);
            const EntryId id = m_nextId++;
            const quint32 nameOffset = quint32(output.names.size());
            output.names += name;
            if (m_scope.mountPoints.contains(path)) {
                output.records.push_back({id, folder.id, nameOffset, quint32(name.size()), kNoWatch, 0, MountPoint});
                return;
            }
            // Watched before it is looked at: whatever changes after the look is reported.
            const qint32 watch = folder.watchable
                ? m_watches.add(relative ? rawName : path.c_str(), FolderWatches::Found::Existing)
                : kNoWatch;
            struct stat status;
            if (::fstatat(descriptor, rawName, &status, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISDIR(status.st_mode)) {
                output.names.resize(nameOffset); // gone meanwhile; its parent's watch tells
                if (watch != kNoWatch)
                    m_watches.remove(watch);
                return;
            }
            output.records.push_back({id, folder.id, nameOffset, quint32(name.size()), watch,
                                      settled(status.st_mtim), 0});
            if (folder.countsSubfolders && status.st_nlink == 2)
                return; // no subfolders
            int childDescriptor = -1;
            if (m_openFolders < kOpenFolderBudget) {
                childDescriptor = ::openat(descriptor, rawName, kFolderOpenFlags);
                if (childDescriptor >= 0)
                    ++m_openFolders;
            }
            children.push_back({std::move(path), id, childDescriptor, folder.watchable, folder.countsSubfolders});
        });
        ::close(descriptor);
        if (!whole)
            output.unread.push_back(folder.id);
    }

    std::optional<FolderIndex> merge()
    {
        // In id order, so that every parent is placed before its children.
        const EntryId limit = m_nextId.load();
        std::vector<std::pair<const Record *, const Output *>> byId(limit, {nullptr, nullptr});
        for (const Output &output : m_outputs) {
            for (const Record &record : output.records)
                byId[record.id] = {&record, &output};
        }
        FolderIndex index;
        index.reserveIds(limit);
        for (EntryId id = 1; id < limit; ++id) {
            const auto [record, output] = byId[id];
            if (!record)
                continue;
            // A folder whose parent could not be listed to its end is kept;
            // one whose parent is missing cannot be.
            if (record->parent && !index.isLive(record->parent))
                continue;
            index.place(id, record->parent,
                        std::string_view(output->names).substr(record->nameOffset, record->nameLength),
                        record->modified, record->flags, record->watch);
        }
        for (const Output &output : m_outputs) {
            for (const EntryId id : output.unread) {
                if (index.isLive(id))
                    index.setUnread(id, true);
            }
        }
        index.finishPlacing();
        return index;
    }

    static constexpr int kOpenFolderBudget = 256;

    const platform::SearchScope &m_scope;
    FolderWatches &m_watches;
    std::stop_token m_stop;
    timespec m_started{};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Breadth first: where the watches run out, the folders nearest the
    // roots, where people keep their things, have theirs.
    std::deque<Pending> m_pending;
    size_t m_outstanding = 0;       // folders pending or being read
    std::atomic<EntryId> m_nextId = 1;
    std::atomic<int> m_openFolders = 0;
    std::vector<Output> m_outputs;
};

} // namespace

qint64 settledModificationTime(const timespec &modified)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec - modified.tv_sec < kSettledSeconds)
        return 0;
    return qint64(modified.tv_sec) * 1000000000 + modified.tv_nsec;
}

std::optional<FolderIndex> buildIndex(const platform::SearchScope &scope, FolderWatches &watches,
                                      std::stop_token stop)
{
    return ParallelBuild(scope, watches, std::move(stop)).run();
}

// IndexUpdater

IndexUpdater::IndexUpdater(FolderIndex &index, FolderWatches &watches, const platform::SearchScope &scope)
    : m_index(index), m_watches(watches), m_scope(scope)
{
    for (const EntryId root : m_index.roots()) {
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
    // The tree whose root is the longest leading part of the path.
    EntryId tree = 0;
    std::string_view rest;
    for (const EntryId root : m_index.roots()) {
        const std::string_view rootPath = m_index.name(root);
        std::string_view remainder;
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
        if (m_index.entry(at).flags & MountPoint)
            return 0;
        const size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (component.empty() || component == "." || component == "..")
            return 0;
        at = m_index.child(at, component);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (at && (m_index.entry(at).flags & MountPoint))
        return 0;
    return at;
}

bool IndexUpdater::watchable(EntryId entry) const
{
    return !m_unwatchableRoots.contains(m_index.rootOf(entry));
}

void IndexUpdater::remove(EntryId entry)
{
    ++m_changes;
    m_index.remove(entry, [this](qint32 watch) { m_watches.remove(watch); });
}

EntryId IndexUpdater::addTree(EntryId parent, std::string_view name, std::optional<qint32> knownWatch)
{
    const std::string path = childPath(m_index.path(parent), name);
    ++m_changes;
    if (m_scope.mountPoints.contains(path))
        return m_index.addChild(parent, name, 0, MountPoint);
    const qint32 watch = knownWatch ? *knownWatch : watchable(parent) ? m_watches.add(path.c_str()) : kNoWatch;
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        if (watch != kNoWatch)
            m_watches.remove(watch);
        return 0;
    }
    const EntryId id = m_index.addChild(parent, name, settledModificationTime(status.st_mtim));
    m_index.setWatch(id, watch);
    readFolder(id, path);
    return id;
}

void IndexUpdater::addRootTree(const std::string &path)
{
    const qint32 watch = m_watches.add(path.c_str());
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
    if (reports) {
        m_index.setWatch(root, watch);
    } else {
        m_watches.remove(watch);
        m_unwatchableRoots.insert(root);
    }
    readFolder(root, path);
}

void IndexUpdater::rereadIfChanged(EntryId folder, const std::string &path, const struct stat &status)
{
    const qint64 modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    const qint64 known = m_index.entry(folder).modified;
    if (known != 0 && known == modified)
        return;
    m_index.setModified(folder, settledModificationTime(status.st_mtim));
    readFolder(folder, path);
    // A folder that stays unreadable is no change, or it would be saved again at every check.
    if (m_index.entry(folder).modified != known)
        ++m_changes;
}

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
        std::vector<std::string_view> added;
        for (const std::string &name : onDisk) {
            if (const EntryId child = m_index.child(id, name))
                kept.push_back(child);
            else
                added.push_back(name);
        }
        std::sort(kept.begin(), kept.end());
        std::vector<EntryId> gone;
        m_index.forEachChild(id, [&](EntryId child) {
            if (whole && !std::binary_search(kept.begin(), kept.end(), child))
                gone.push_back(child);
        });
        for (const EntryId child : gone)
            remove(child);
        const bool watched = watchable(id);
        for (const std::string_view name : added) {
            std::string childFolder = childPath(folderPath, name);
            if (m_scope.mountPoints.contains(childFolder)) {
                m_index.addChild(id, name, 0, MountPoint);
                ++m_changes;
                continue;
            }
            const qint32 watch = watched ? m_watches.add(childFolder.c_str()) : kNoWatch;
            struct stat status;
            if (::lstat(childFolder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
                if (watch != kNoWatch)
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
    // The same folder keeps its watch; another one in its place has another.
    if (const qint32 current = m_index.entry(known).watch; current != kNoWatch) {
        const qint32 watch = m_watches.identify(path.c_str());
        if (watch == current)
            return;
        remove(known);
        addTree(parent, name, watch);
        return;
    }
    // Its watch ended (the folder went, and one of its name may have come):
    // the folder there now is watched where it can be, and read.
    if (watchable(known)) {
        if (const qint32 watch = m_watches.add(path.c_str()); watch != kNoWatch)
            m_index.setWatch(known, watch);
    }
    reread(known);
}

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
    if (!m_index.isLive(entry) || !m_index.isLive(newParent) || m_index.child(newParent, newName)
        || m_index.isBelow(newParent, entry) || newParent == entry
        || watchable(newParent) != watchable(entry))
        return false;
    const std::string path = childPath(m_index.path(newParent), newName);
    struct stat status;
    if (m_scope.mountPoints.contains(path) || ::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    // Its watches go with it: the kernel watches folders, not paths.
    if (m_index.entry(entry).watch != kNoWatch && m_watches.identify(path.c_str()) != m_index.entry(entry).watch)
        return false;
    m_index.move(entry, newParent, newName);
    ++m_changes;
    return true;
}

bool IndexUpdater::checkAll(std::stop_token stop)
{
    addMissingRoots();
    // Breadth first from the roots: a folder is looked at before its children.
    std::deque<EntryId> queue(m_index.roots().begin(), m_index.roots().end());
    while (!queue.empty()) {
        if (stop.stop_requested())
            return false;
        const EntryId id = queue.front();
        queue.pop_front();
        if (!m_index.isLive(id) || (m_index.entry(id).flags & MountPoint))
            continue;
        const std::string path = m_index.path(id);
        const qint32 watch = watchable(id) ? m_watches.add(path.c_str(), FolderWatches::Found::Existing) : kNoWatch;
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            if (watch != kNoWatch)
                m_watches.remove(watch);
            remove(id);
            continue;
        }
        if (m_index.entry(id).watch != watch) {
            if (m_index.entry(id).watch != kNoWatch && !m_index.isWatchShared(m_index.entry(id).watch, id))
                m_watches.remove(m_index.entry(id).watch);
            m_index.setWatch(id, watch);
        }
        // Only this folder's own list: its children are checked in turn.
        rereadIfChanged(id, path, status);
        m_index.forEachChild(id, [&](EntryId child) { queue.push_back(child); });
    }
    return true;
}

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
    if (m_index.entry(id).watch == kNoWatch && watchable(id)) {
        const qint32 watch = m_watches.add(path.c_str(), FolderWatches::Found::Existing);
        if (watch != kNoWatch)
            m_index.setWatch(id, watch);
    }
    rereadIfChanged(id, path, status);
}

size_t IndexUpdater::checkUnwatched(EntryId *cursor, size_t budget)
{
    size_t checked = 0;
    const EntryId limit = m_index.idLimit();
    if (limit <= 1)
        return 0;
    // At most one round of the ids per call.
    for (size_t looked = 0; looked + 1 < limit && checked < budget; ++looked) {
        *cursor = *cursor + 1 >= limit ? 1 : *cursor + 1;
        const EntryId id = *cursor;
        if (!m_index.isLive(id) || (m_index.entry(id).flags & MountPoint) || m_index.entry(id).watch != kNoWatch)
            continue;
        ++checked;
        checkFolder(id);
    }
    return checked;
}

} // namespace mdindex
