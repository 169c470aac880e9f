#include "desktop/mdindex/IndexBuild.h"

#include "desktop/mdindex/FolderReading.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace mdindex {

namespace {

// The parallel build: workers share a stack of folders to read; every folder
// gets its id when its parent lists it, so parents always have the smaller id.
class ParallelBuild
{
public:
    ParallelBuild(const platform::SearchScope &scope, const FileSystemMarks *marks, std::stop_token stop)
        : m_scope(scope), m_marks(marks), m_stop(std::move(stop))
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
        bool marked; // its file system's mark reports its changes: no watch of its own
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
        const bool marked = m_marks && m_marks->covers(root);
        const int descriptor = ::open(root.c_str(), kFolderOpenFlags);
        struct stat status;
        if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
            if (descriptor >= 0)
                ::close(descriptor);
            return; // no folder, no root: a search adds it once it exists
        }
        const EntryId id = m_nextId++;
        Output &output = m_outputs[0];
        output.records.push_back({id, 0, quint32(output.names.size()), quint32(root.size()),
                                  marked ? kMarked : kNoWatch, settled(status.st_mtim), 0});
        output.names += root;
        m_pending.push_back({root, id, descriptor, marked, countsSubfolders(descriptor)});
        ++m_outstanding;
    }

    void work(unsigned self)
    {
        const std::unique_ptr<char[]> buffer(new char[kEntryBufferSize]);
        std::vector<Pending> children;
        Output &output = m_outputs[self];
        while (std::optional<Pending> folder = take()) {
            children.clear();
            read(std::move(*folder), buffer.get(), output, children);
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
                Pending folder = std::move(m_pending.back());
                m_pending.pop_back();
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

    void read(Pending folder, char *buffer, Output &output, std::vector<Pending> &children)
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
        const bool whole = forEachSubfolder(descriptor, buffer, folder.countsSubfolders, &m_stop, [&](const char *rawName, std::string_view name) {
            std::string path = childPath(folder.path, name);
            const EntryId id = m_nextId++;
            const quint32 nameOffset = quint32(output.names.size());
            output.names += name;
            if (m_scope.mountPoints.contains(path)) {
                output.records.push_back({id, folder.id, nameOffset, quint32(name.size()), kNoWatch, 0, MountPoint});
                return;
            }
            // A mark placed before the build reports whatever changes after
            // this look; where watches are to report, they come after the
            // build, each with a look of its own at the folder's
            // modification time, which tells what changed meanwhile.
            const qint32 watch = folder.marked ? kMarked : kNoWatch;
            struct stat status;
            if (::fstatat(descriptor, rawName, &status, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISDIR(status.st_mode)) {
                output.names.resize(nameOffset); // gone meanwhile; its parent's time tells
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
            children.push_back({std::move(path), id, childDescriptor, folder.marked, folder.countsSubfolders});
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
    const FileSystemMarks *m_marks;
    std::stop_token m_stop;
    timespec m_started{};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Depth first, as the query's walk: few folders wait at once, so nearly
    // every folder is opened from its parent, by one name, not by its whole
    // path.
    std::deque<Pending> m_pending;
    size_t m_outstanding = 0;       // folders pending or being read
    std::atomic<EntryId> m_nextId = 1;
    std::atomic<int> m_openFolders = 0;
    std::vector<Output> m_outputs;
};

} // namespace

std::optional<FolderIndex> buildIndex(const platform::SearchScope &scope, const FileSystemMarks *marks,
                                      std::stop_token stop)
{
    return ParallelBuild(scope, marks, std::move(stop)).run();
}

} // namespace mdindex
