#pragma once
// What /proc tells about a running process of the metadata service, from
// outside it: its CPU time, its memory, and which folders its file-system
// watches cover, so that the benchmark measures whatever the service does.

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace bench {

// utime + stime of every thread of the process, in seconds.
std::optional<double> cpuSeconds(qint64 pid);

qint64 residentKilobytes(qint64 pid);

// A folder as the kernel names it: its device (as stat gives it) and inode.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileId &, const FileId &) = default;
};
inline size_t qHash(const FileId &id, size_t seed = 0)
{
    return ::qHash(id.inode, seed) ^ ::qHash(id.device, seed);
}

std::optional<FileId> fileId(const QString &path);

// The watches the process holds, from the fdinfo of its inotify and fanotify
// descriptors.
struct WatchList {
    int inotifyDescriptors = 0;
    QSet<FileId> inotifyFolders;  // one per "inotify wd:" line
    QSet<FileId> fanotifyInodes;  // fanotify inode marks
    QSet<quint64> fanotifyDevices; // fanotify file-system marks: every file of the device
    int fanotifyMountMarks = 0;    // mount marks: every file of a mount
    QString failure;              // when /proc could not be read

    // Whether a change in the folder reaches the service through a mark or a
    // watch (the folder's own, for inotify).
    bool covers(const FileId &folder) const;
    // A mark that covers a whole file system or mount, or no watch at all:
    // then no folder is past the service's budget.
    bool coversEverything() const;
};

WatchList watchesOf(qint64 pid);

} // namespace bench
