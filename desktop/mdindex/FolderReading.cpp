/*
 * Asks the kernel for a folder's file system type and the wall clock, to tell where link counts
 * can be relied on and which modification times are settled.
 */
#include "desktop/mdindex/FolderReading.h"

#include <linux/magic.h>
#include <sys/vfs.h>

namespace mdindex {

bool countsSubfolders(int descriptor)
{
    struct statfs fileSystem;
    return ::fstatfs(descriptor, &fileSystem) == 0
        && (fileSystem.f_type == EXT4_SUPER_MAGIC || fileSystem.f_type == TMPFS_MAGIC);
}

qint64 settledModificationTime(const timespec &modified)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A time ahead of the clock gives a negative difference, so it counts as unsettled too.
    if (now.tv_sec - modified.tv_sec < kSettledSeconds)
        return 0;
    return qint64(modified.tv_sec) * 1000000000 + modified.tv_nsec;
}

} // namespace mdindex
