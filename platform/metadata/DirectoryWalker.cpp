#include "platform/metadata/DirectoryWalker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {
namespace {

// Large enough that most folders come in one call, and big ones in few.
constexpr size_t kEntryBufferSize = 256 * 1024;
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

GatheringObserver &installedObserver()
{
    static GatheringObserver observer;
    return observer;
}

// Descriptors held by folders that wait in a queue; beyond the budget a
// folder waits by path only, so a wide tree cannot exhaust the process's
// descriptors.
int openFolderBudget()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return int(std::clamp<rlim_t>(limit.rlim_cur / 4, 16, 1024));
}

unsigned workerCount()
{
    return std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
}

// What the walk may assume of a file system, known once per root (no walk
// crosses into another file system). ext4 and tmpfs fill a read of a folder
// until the buffer is full or the folder ends, so a read that leaves room for
// another entry was the last, which saves a call per folder; and they give a
// folder two links plus one per subfolder, so that a folder without
// subfolders, where no folder can match, need not be opened. Elsewhere (FUSE
// answers one page per call; btrfs counts no subfolders) nothing is assumed.
enum class FileSystemHabits : unsigned char { Unknown, Unassumed, Ext4Like };

FileSystemHabits habitsOf(int descriptor)
{
    struct statfs fileSystem;
    const bool ext4Like = ::fstatfs(descriptor, &fileSystem) == 0
        && (fileSystem.f_type == EXT4_SUPER_MAGIC || fileSystem.f_type == TMPFS_MAGIC);
    return ext4Like ? FileSystemHabits::Ext4Like : FileSystemHabits::Unassumed;
}

struct PendingFolder {
    std::string path;
    int descriptor; // opened relative to the parent, or -1 to open by path
    FileSystemHabits habits;
};

class ParallelWalk {
public:
    ParallelWalk(const SearchScope &scope, const EntryMatcher &matcher, std::stop_token stop,
                 const WalkSink &sink)
        : m_scope(scope), m_matcher(matcher), m_stop(std::move(stop)), m_sink(sink),
          m_observer(installedObserver()), m_lookAtFiles(!matcher.matchesFoldersOnly()),
          m_openBudget(openFolderBudget())
    {
    }

    size_t run()
    {
        const unsigned workers = workerCount();
        for (unsigned i = 0; i < workers; ++i)
            m_queues.push_back(std::make_unique<Queue>());
        for (const std::string &root : m_scope.roots)
            m_queues[0]->folders.push_back({root, -1, FileSystemHabits::Unknown});
        m_outstanding = m_scope.roots.size();
        m_queued = m_scope.roots.size();

        const std::stop_callback wakeOnStop(m_stop, [this] { wakeSleepers(); });
        std::vector<std::jthread> helpers;
        for (unsigned i = 1; i < workers; ++i) {
            try {
                helpers.emplace_back([this, i] { work(i); });
            } catch (const std::system_error &) {
                break; // fewer workers walk the same tree
            }
        }
        work(0);
        helpers.clear(); // joins
        // A stopped walk leaves folders behind, some with open descriptors.
        for (const std::unique_ptr<Queue> &queue : m_queues) {
            for (const PendingFolder &folder : queue->folders) {
                if (folder.descriptor >= 0)
                    ::close(folder.descriptor);
            }
        }
        return m_unreadable.load();
    }

private:
    struct Queue {
        std::mutex mutex;
        std::deque<PendingFolder> folders;
    };

    void work(unsigned self)
    {
        const std::unique_ptr<char[]> buffer(new char[kEntryBufferSize]);
        std::vector<PendingFolder> children;
        while (std::optional<PendingFolder> folder = take(self)) {
            children.clear();
            readFolder(std::move(*folder), buffer.get(), children);
            // Counted before they are queued, so the count cannot touch zero early.
            m_outstanding += children.size();
            if (!children.empty())
                give(self, children);
            if (m_outstanding.fetch_sub(1) == 1)
                wakeSleepers();
        }
    }

    // Own queue from the back (depth first keeps few folders open), then the
    // front of another's (the shallowest folder: the biggest piece of work).
    std::optional<PendingFolder> take(unsigned self)
    {
        for (;;) {
            if (m_stop.stop_requested())
                return std::nullopt;
            if (std::optional<PendingFolder> folder = pop(*m_queues[self], Side::Back))
                return folder;
            for (unsigned i = 1; i < m_queues.size(); ++i) {
                if (std::optional<PendingFolder> folder = pop(*m_queues[(self + i) % m_queues.size()], Side::Front))
                    return folder;
            }
            std::unique_lock lock(m_sleepMutex);
            ++m_sleepers;
            m_wake.wait(lock, [this] {
                return m_queued > 0 || m_outstanding == 0 || m_stop.stop_requested();
            });
            --m_sleepers;
            if (m_outstanding == 0)
                return std::nullopt;
        }
    }

    enum class Side { Front, Back };
    std::optional<PendingFolder> pop(Queue &queue, Side side)
    {
        const std::lock_guard lock(queue.mutex);
        if (queue.folders.empty())
            return std::nullopt;
        PendingFolder folder = std::move(side == Side::Back ? queue.folders.back() : queue.folders.front());
        if (side == Side::Back)
            queue.folders.pop_back();
        else
            queue.folders.pop_front();
        --m_queued;
        return folder;
    }

    void give(unsigned self, std::vector<PendingFolder> &children)
    {
        {
            const std::lock_guard lock(m_queues[self]->mutex);
            std::move(children.begin(), children.end(), std::back_inserter(m_queues[self]->folders));
        }
        m_queued += children.size();
        if (m_sleepers > 0)
            wakeSleepers();
    }

    void wakeSleepers()
    {
        const std::lock_guard lock(m_sleepMutex);
        m_wake.notify_all();
    }

    void readFolder(PendingFolder folder, char *buffer, std::vector<PendingFolder> &children)
    {
        if (m_observer)
            m_observer(folder.path, m_stop);
        int descriptor = folder.descriptor;
        if (descriptor >= 0)
            --m_openFolders;
        else if (!m_stop.stop_requested())
            descriptor = ::open(folder.path.c_str(), kFolderOpenFlags);
        if (descriptor < 0) {
            countIfUnreadable();
            return; // unreadable, gone, or no folder: passed over
        }
        const FileSystemHabits habits =
            folder.habits == FileSystemHabits::Unknown ? habitsOf(descriptor) : folder.habits;
        ssize_t length;
        while (!m_stop.stop_requested()
               && (length = getdents64(descriptor, buffer, kEntryBufferSize)) > 0) {
            for (ssize_t offset = 0; offset < length;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
                offset += entry->d_reclen;
                readEntry(descriptor, folder.path, entry, habits, children);
            }
            if (habits == FileSystemHabits::Ext4Like
                && kEntryBufferSize - size_t(length) >= sizeof(dirent64))
                break; // the folder has ended
        }
        ::close(descriptor);
    }

    void readEntry(int folderDescriptor, const std::string &folderPath, const dirent64 *entry,
                   FileSystemHabits habits, std::vector<PendingFolder> &children)
    {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            return;
        unsigned char type = entry->d_type;
        struct stat status;
        bool haveStatus = false;
        if (type == DT_UNKNOWN) { // some file systems leave the type to a stat
            if (::fstatat(folderDescriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                return;
            haveStatus = true;
            type = IFTODT(status.st_mode);
        }
        const bool isFolder = type == DT_DIR;
        if (!isFolder && !m_lookAtFiles)
            return;
        const bool matches = m_matcher.matches(name, isFolder);
        if (!isFolder) {
            if (matches)
                m_sink(childPath(folderPath, name), kindOfEntry(name, false));
            return;
        }
        std::string path = childPath(folderPath, name);
        if (matches)
            m_sink(std::string(path), kindOfEntry(name, true));
        if (m_scope.mountPoints.contains(path))
            return;
        if (habits == FileSystemHabits::Ext4Like && !m_lookAtFiles) {
            if (!haveStatus)
                haveStatus = ::fstatat(folderDescriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0;
            if (haveStatus && S_ISDIR(status.st_mode) && status.st_nlink == 2)
                return; // no subfolders
        }
        int descriptor = -1;
        if (m_openFolders < m_openBudget) {
            descriptor = ::openat(folderDescriptor, entry->d_name, kFolderOpenFlags);
            if (descriptor >= 0)
                ++m_openFolders;
            else if (errno != EMFILE && errno != ENFILE) {
                countIfUnreadable();
                return; // unreadable or replaced meanwhile: passed over
            }
        }
        children.push_back({std::move(path), descriptor, habits});
    }

    void countIfUnreadable()
    {
        if (errno == EACCES || errno == EPERM)
            ++m_unreadable;
    }

    const SearchScope &m_scope;
    const EntryMatcher &m_matcher;
    const std::stop_token m_stop;
    const WalkSink &m_sink;
    const GatheringObserver m_observer;
    const bool m_lookAtFiles;
    const int m_openBudget;

    std::vector<std::unique_ptr<Queue>> m_queues;
    std::atomic<size_t> m_outstanding = 0; // folders queued or being read
    std::atomic<size_t> m_queued = 0;      // folders waiting in a queue
    std::atomic<int> m_openFolders = 0;    // descriptors held by waiting folders
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
    std::atomic<unsigned> m_sleepers = 0;
    std::atomic<size_t> m_unreadable = 0;
};

} // namespace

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

size_t walkDirectories(const SearchScope &scope, const EntryMatcher &matcher, std::stop_token stop,
                       const WalkSink &sink)
{
    return ParallelWalk(scope, matcher, std::move(stop), sink).run();
}

void setGatheringObserver(GatheringObserver observer)
{
    installedObserver() = std::move(observer);
}

} // namespace platform
