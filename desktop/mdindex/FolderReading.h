#pragma once
// Reading folders for the index, shared by the build and the updates: the
// lists of subfolders, read in large pieces without a look at each entry
// where the file system tells its kind, and the modification times the
// index may trust.

#include "platform/metadata/DirectoryWalker.h"

#include <QtGlobal>

#include <stop_token>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace mdindex {

inline constexpr size_t kEntryBufferSize = 256 * 1024;
inline constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A change within this many seconds of a read could share its timestamp.
inline constexpr time_t kSettledSeconds = 2;

using platform::childPath;

// ext4 and tmpfs give a folder two links plus one per subfolder, so a folder
// with two links has no subfolders and need not be read.
bool countsSubfolders(int descriptor);

// A folder's modification time as the index keeps it: nothing (0) when it is
// so recent that another change could still come within the same tick, so
// that a later check reads the folder again rather than trust it.
qint64 settledModificationTime(const struct timespec &modified);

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

} // namespace mdindex
