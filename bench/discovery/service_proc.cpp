/*
 * Reads the text files under /proc and turns them into numbers and a WatchList. watchesOf goes
 * through a process's descriptors, keeps those whose link names inotify or fanotify, and sorts the
 * marks in their fdinfo into sets keyed by device and inode; covers then looks up a fileId result
 * in those sets. The lookup works because both sides hold the C library's device number: fileId
 * takes it from lstat, and userDevice converts the kernel's.
 */
#include "service_proc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace bench {

namespace {

// A file that cannot be opened reads as empty, so to the callers a process that has ended is one
// without fields or lines.
QByteArray procFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of "key:HEX" in one fdinfo line.
std::optional<quint64> hexField(const QByteArray &line, const QByteArray &key)
{
    for (const QByteArray &token : line.simplified().split(' ')) {
        // The colon is part of the match, so "ino" passes over the "inotify" token that starts the
        // line.
        if (token.startsWith(key + ':')) {
            bool ok = false;
            const quint64 value = token.mid(key.size() + 1).toULongLong(&ok, 16);
            return ok ? std::optional<quint64>(value) : std::nullopt;
        }
    }
    return std::nullopt;
}

// fdinfo gives the device in the kernel's own encoding (12 bits of major
// above 20 bits of minor); stat gives it in the C library's.
quint64 userDevice(quint64 kernelDevice)
{
    // For example, 0x800003 splits into major 8 and minor 3.
    return makedev(unsigned(kernelDevice >> 20), unsigned(kernelDevice & 0xfffff));
}

} // namespace

std::optional<double> cpuSeconds(qint64 pid)
{
    const QByteArray stat = procFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name, in parentheses, may hold spaces: count fields after it.
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    // Skipping ") " makes index 0 the state, field 3, so fields 14 and 15 are at 11 and 12.
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    // Fields 14 and 15 of the line (utime, stime); the state is field 3.
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = double(fields[11].toULongLong() + fields[12].toULongLong());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

qint64 residentKilobytes(qint64 pid)
{
    for (const QByteArray &line : procFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

std::optional<FileId> fileId(const QString &path)
{
    struct stat status;
    // lstat, so a symbolic link gives its own identity and not its target's.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileId{quint64(status.st_dev), quint64(status.st_ino)};
}

bool WatchList::covers(const FileId &folder) const
{
    return coversEverything() || inotifyFolders.contains(folder) || fanotifyInodes.contains(folder)
           || fanotifyDevices.contains(folder.device);
}

bool WatchList::coversEverything() const
{
    // A list whose reading failed is empty too and so counts as covering everything: check failure
    // first.
    const bool noWatch = inotifyFolders.isEmpty() && fanotifyInodes.isEmpty();
    return !fanotifyDevices.isEmpty() || fanotifyMountMarks > 0 || noWatch;
}

WatchList watchesOf(qint64 pid)
{
    WatchList list;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // The links of inotify and fanotify descriptors lead to no file on disk, and QDir lists such
    // links only with System.
    const QStringList descriptors = QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    if (descriptors.isEmpty()) {
        list.failure = QStringLiteral("cannot read %1").arg(fds);
        return list;
    }
    for (const QString &descriptor : descriptors) {
        const QString target = QFileInfo(fds + QLatin1Char('/') + descriptor).symLinkTarget();
        // symLinkTarget puts the folder before a target such as anon_inode:inotify, so only the
        // end is compared.
        const bool inotify = target.endsWith(QLatin1String("inotify"));
        const bool fanotify = target.endsWith(QLatin1String("[fanotify]"));
        if (!inotify && !fanotify)
            continue;
        list.inotifyDescriptors += inotify;
        const QByteArray info = procFile(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(descriptor));
        for (const QByteArray &line : info.split('\n')) {
            if (inotify && line.startsWith("inotify wd:")) {
                const auto inode = hexField(line, "ino");
                const auto device = hexField(line, "sdev");
                if (inode && device)
                    list.inotifyFolders.insert({userDevice(*device), *inode});
            } else if (fanotify && line.startsWith("fanotify ")) {
                const auto inode = hexField(line, "ino");
                const auto device = hexField(line, "sdev");
                // The order matters: an inode mark's line has an sdev as well, so a device alone
                // is tried last.
                if (line.contains(" mnt_id:"))
                    ++list.fanotifyMountMarks;
                else if (inode && device)
                    list.fanotifyInodes.insert({userDevice(*device), *inode});
                else if (device)
                    list.fanotifyDevices.insert(userDevice(*device));
            }
        }
    }
    return list;
}

} // namespace bench
