/*
 * Puts inotify watches on folders and counts them against a limit. Adding checks the count first,
 * then asks the kernel, and raises the count when the watch number is a new highest. Removing
 * leaves the count alone: it falls only when an ignored watch is passed to ended. Count and
 * highest number are atomics, so that adding takes no lock.
 */
#include "desktop/mdindex/FolderWatches.h"

#include <QFile>

#include <algorithm>

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace mdindex {

namespace {

// With IN_ONLYDIR and IN_DONT_FOLLOW the kernel refuses a path that ends in a file or a symbolic
// link.
constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF
    | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

size_t userWatchLimit()
{
    QFile setting(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (!setting.open(QIODevice::ReadOnly))
        return 8192; // the kernel's old default
    bool ok = false;
    const qulonglong value = setting.readAll().trimmed().toULongLong(&ok);
    return ok ? size_t(value) : 8192;
}

} // namespace

FolderWatches::FolderWatches(size_t limit)
    : m_descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      m_limit(limit ? limit : std::max<size_t>(userWatchLimit() / 2, 1))
{
}

FolderWatches::~FolderWatches()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

qint32 FolderWatches::add(const char *path, Found found)
{
    // With a limit of 1000, existing folders stop at 900 watches and new ones at 1000.
    const size_t limit = found == Found::New ? m_limit : m_limit - m_limit / 10;
    if (m_count.load() >= limit)
        return kNoWatch;
    return identify(path);
}

qint32 FolderWatches::identify(const char *path)
{
    if (m_descriptor < 0)
        return kNoWatch;
    const int watch = ::inotify_add_watch(m_descriptor, path, kWatchedEvents);
    if (watch < 0)
        return kNoWatch;
    // A watch above every earlier one is new; a lower one watched the folder already.
    qint32 largest = m_largest.load();
    while (watch > largest) {
        // A failed exchange loads the current highest into largest, so the loop ends once another
        // thread has stored a higher one.
        if (m_largest.compare_exchange_weak(largest, watch)) {
            ++m_count;
            break;
        }
    }
    return watch;
}

void FolderWatches::remove(qint32 watch)
{
    if (m_descriptor >= 0 && watch >= 0)
        ::inotify_rm_watch(m_descriptor, watch);
}

void FolderWatches::ended(qint32)
{
    size_t count = m_count.load();
    // Stops at zero, because the unsigned count would otherwise wrap to a huge value and block
    // every later add.
    while (count > 0 && !m_count.compare_exchange_weak(count, count - 1)) {
    }
}

bool reportsChanges(int folderDescriptor)
{
    struct statfs fileSystem;
    // A file system that cannot be told counts as not reporting.
    if (::fstatfs(folderDescriptor, &fileSystem) != 0)
        return false;
    constexpr long kCifs = 0xFF534D42;
    constexpr long kSmb2 = 0xFE534D42;
    constexpr long kFuse = 0x65735546;
    constexpr long kCeph = 0x00C36400;
    constexpr long kAfs = 0x5346414F;
    constexpr long kV9fs = 0x01021997;
    switch (long(fileSystem.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case kCifs:
    case kSmb2:
    case kFuse:
    case kCeph:
    case kAfs:
    case kV9fs:
        return false;
    default:
        return true;
    }
}

} // namespace mdindex
