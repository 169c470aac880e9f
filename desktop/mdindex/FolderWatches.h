#pragma once
// The inotify instance that keeps the index fresh where no file system mark
// can (FileSystemMarks): one watch per folder, reporting folders made,
// removed and moved inside it, changes of their permissions and its own, and
// its own removal. Watches are a per-user resource the whole session shares,
// so the service takes at most a set number; a folder beyond it, or on a file
// system whose changes the kernel does not see (network and FUSE file
// systems), goes without, and every search looks at it on the disk instead.

#include "desktop/mdindex/FolderIndex.h"

#include <atomic>
#include <cstddef>

namespace mdindex {

class FolderWatches
{
public:
    // limit 0: half the user's watch limit (fs.inotify.max_user_watches).
    // Each folder without a watch costs every search a look at the disk, and
    // the kernel sizes the limit to the machine's memory (a watch holds its
    // folder's inode in memory); the other half is left to the rest of the
    // session, whose programs watch the few folders they show, and to a
    // second desktop.
    explicit FolderWatches(size_t limit = 0);
    ~FolderWatches();
    FolderWatches(const FolderWatches &) = delete;
    FolderWatches &operator=(const FolderWatches &) = delete;

    // Non-blocking, to be read when it is readable; -1 when inotify is not
    // available, and then nothing is watched.
    int descriptor() const { return m_descriptor; }

    // Folders found by a build or a check take watches up to nine tenths of
    // the limit; the rest is kept for folders made while the service runs,
    // which are the likeliest to change.
    enum class Found { Existing, New };

    // Watches the folder at path (never through a symbolic link at its end);
    // kNoWatch beyond the limit or when the kernel refuses. A folder watched
    // already gives its watch again. Callable from any thread.
    qint32 add(const char *path, Found found = Found::New);
    // The watch of the folder at path now, made when it has none, whatever
    // the limit: tells whether a folder is the one watched before.
    qint32 identify(const char *path);
    // Ends a watch of ours; the kernel then reports it ignored.
    void remove(qint32 watch);
    // For each watch the kernel reports ignored (ended by us, or because its
    // folder went away).
    void ended(qint32 watch);

    size_t count() const { return m_count.load(); }
    size_t limit() const { return m_limit; }

private:
    int m_descriptor = -1;
    size_t m_limit = 0;
    std::atomic<size_t> m_count = 0;
    std::atomic<qint32> m_largest = 0; // the kernel hands out watches in rising order
};

// Whether the kernel reports changes of the file system of an open folder to
// inotify: not for network file systems and FUSE, where others change files.
bool reportsChanges(int folderDescriptor);

} // namespace mdindex
