/*
 * Turns what the kernel reports about an item into an identity that can be compared and hashed,
 * together with the item's type. statusOfItem asks statx first and falls back to fstatat only
 * where statx does not exist. Each route builds the device number through deviceNumber, so that
 * values from different calls can be compared.
 */
#include "platform/files/FileIdentity.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {
quint64 deviceNumber(quint64 major, quint64 minor)
{
    // Device 8:1 becomes 0x800000001; the halves cannot overlap while the minor number fits in 32
    // bits.
    return (major << 32) | minor;
}

NSFileType typeOfMode(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return NSFileType::Regular;
    case S_IFDIR: return NSFileType::Directory;
    case S_IFLNK: return NSFileType::SymbolicLink;
    case S_IFSOCK: return NSFileType::Socket;
    case S_IFCHR: return NSFileType::CharacterSpecial;
    case S_IFBLK: return NSFileType::BlockSpecial;
    default: return NSFileType::Unknown;
    }
}

// Kernels (or sandboxes) without statx still answer fstatat, without birth times.
std::optional<ItemStatus> statusWithoutBirthTime(int dirFd, const char *path, int flags)
{
    struct stat info {};
    if (::fstatat(dirFd, path, &info, flags) != 0)
        return std::nullopt;
    // The birth fields keep their defaults, so this identity never equals one of the same object
    // that carries a birth time.
    ItemStatus status;
    status.identity.device = deviceNumber(major(info.st_dev), minor(info.st_dev));
    status.identity.inode = info.st_ino;
    status.type = typeOfMode(info.st_mode);
    return status;
}
} // namespace

size_t qHash(const FileIdentity &identity, size_t seed)
{
    return qHashMulti(seed, identity.device, identity.inode, identity.birthSeconds, identity.birthNanoseconds);
}

std::optional<ItemStatus> statusOfItem(int dirFd, const char *path, FinalLink finalLink)
{
    const int flags = AT_NO_AUTOMOUNT | (finalLink == FinalLink::DoNotFollow ? AT_SYMLINK_NOFOLLOW : 0);
    struct statx info {};
    if (::statx(dirFd, path, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0) {
        // Only a missing system call leads to the fallback; other errors, such as ENOENT, mean
        // there is no answer to give.
        if (errno == ENOSYS)
            return statusWithoutBirthTime(dirFd, path, flags);
        return std::nullopt;
    }
    ItemStatus status;
    status.identity.device = deviceNumber(info.stx_dev_major, info.stx_dev_minor);
    status.identity.inode = info.stx_ino;
    // The kernel clears this bit when the file system has no birth time, and stx_btime then means
    // nothing.
    if (info.stx_mask & STATX_BTIME) {
        status.identity.hasBirthTime = true;
        status.identity.birthSeconds = info.stx_btime.tv_sec;
        status.identity.birthNanoseconds = info.stx_btime.tv_nsec;
    }
    status.type = typeOfMode(info.stx_mode);
    return status;
}

std::optional<quint64> deviceOfDescriptor(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return deviceNumber(major(info.st_dev), minor(info.st_dev));
}

} // namespace platform
