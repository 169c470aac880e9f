/*
 * Looks through an item and everything below it for the first thing that would stop its removal,
 * without changing anything. removalObstacle checks the folder that holds the item; ObstacleSearch
 * then goes down, with entry judging one item and contents reading a folder and calling entry for
 * each name in it. The status of each folder is handed down, because whether an entry can go
 * depends on its folder as well. The answer describes the moment of the look: permissions or
 * contents may change before the removal.
 */
#include "platform/files/RemovalObstacles.h"

#include <QFile>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// As deep as the removal itself goes.
constexpr int kMaximumDepth = 256;

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Describes a link itself, never its target, and does not set off an automount. On failure errno
// is still that of statx, which the callers put into words.
std::optional<struct statx> statusOf(int folderFd, const char *name, int flags)
{
    struct statx status {};
    if (::statx(folderFd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_UID | STATX_MNT_ID, &status)
        != 0)
        return std::nullopt;
    return status;
}

// A clear bit in stx_attributes means something only if the file system supports the attribute,
// which stx_attributes_mask tells. An unsupported attribute counts as absent.
bool hasAttribute(const struct statx &status, quint64 attribute)
{
    return (status.stx_attributes_mask & attribute) && (status.stx_attributes & attribute);
}

// Why this item, with its own flags, cannot change; nothing when it can.
std::optional<QString> lockedReason(const struct statx &status)
{
    if (hasAttribute(status, STATX_ATTR_IMMUTABLE))
        return QStringLiteral("it is locked against every change (immutable)");
    if (hasAttribute(status, STATX_ATTR_APPEND))
        return QStringLiteral("it only takes additions (append-only)");
    return std::nullopt;
}

// Why entries cannot be removed from the folder open at fd; nothing when
// they can.
std::optional<QString> folderReason(int fd, const struct statx &folder)
{
    if (const std::optional<QString> locked = lockedReason(folder))
        return *locked;
    // Removing an entry needs both write and search permission on its folder. AT_EACCESS tests the
    // effective user, the one unlinkat goes by.
    if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return reasonOf(errno);
    return std::nullopt;
}

// In a sticky folder such as /tmp, an entry can be removed by its owner, the folder's owner or
// root. With user 1000 running, an item of user 1001 in root's sticky folder is refused.
bool mayRemoveFromStickyFolder(const struct statx &folder, const struct statx &item)
{
    const uid_t self = ::geteuid();
    return !(folder.stx_mode & S_ISVTX) || self == 0 || item.stx_uid == self || folder.stx_uid == self;
}

class ObstacleSearch
{
public:
    std::optional<RemovalObstacle> entry(int folderFd, const struct statx &folder, const QByteArray &name,
                                         const QString &path, int depth)
    {
        const std::optional<struct statx> status = statusOf(folderFd, name.constData(), 0);
        if (!status)
            return RemovalObstacle{path, reasonOf(errno)};
        if (const std::optional<QString> locked = lockedReason(*status))
            return RemovalObstacle{path, *locked};
        // An item whose mount differs from its folder's is a mount point, which cannot be removed
        // while mounted. The numbers are compared only if the kernel filled in both.
        if ((status->stx_mask & STATX_MNT_ID) && (folder.stx_mask & STATX_MNT_ID)
            && status->stx_mnt_id != folder.stx_mnt_id)
            return RemovalObstacle{path, QStringLiteral("it is a mounted volume")};
        if (!mayRemoveFromStickyFolder(folder, *status))
            return RemovalObstacle{path, QStringLiteral("it is another user's, in a folder where only owners remove items")};
        if (!S_ISDIR(status->stx_mode))
            return std::nullopt;
        // The item itself is at depth 0, so a folder at depth 256 is refused, while a file at that
        // depth has already passed above.
        if (depth >= kMaximumDepth)
            return RemovalObstacle{path, QStringLiteral("its folders are nested too deeply")};
        return contents(folderFd, *status, name, path, depth);
    }

private:
    std::optional<RemovalObstacle> contents(int folderFd, const struct statx &status, const QByteArray &name,
                                            const QString &path, int depth)
    {
        const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return RemovalObstacle{path, reasonOf(errno)};
        // On success the stream owns fd and closedir closes it; on failure fd is still ours to
        // close.
        DIR *folder = ::fdopendir(fd);
        if (!folder) {
            const int error = errno;
            ::close(fd);
            return RemovalObstacle{path, reasonOf(error)};
        }
        QList<QByteArray> names;
        // readdir returns null both at the end and on an error, and only errno, cleared
        // beforehand, tells them apart.
        errno = 0;
        while (const dirent *child = ::readdir(folder)) {
            if (std::strcmp(child->d_name, ".") != 0 && std::strcmp(child->d_name, "..") != 0)
                names.append(QByteArray(child->d_name));
        }
        std::optional<RemovalObstacle> obstacle;
        if (errno != 0)
            obstacle = RemovalObstacle{path, reasonOf(errno)};
        else if (!names.isEmpty()) {
            // An empty folder skips this test: removing it takes write permission on its parent,
            // not on the folder itself.
            if (const std::optional<QString> reason = folderReason(::dirfd(folder), status))
                obstacle = RemovalObstacle{path, QStringLiteral("what it holds cannot be removed: ") + *reason};
        }
        // Stops at the first obstacle. The stream stays open during the descent because the
        // children are looked up through its descriptor, so one descriptor is held per level.
        for (qsizetype at = 0; !obstacle && at < names.size(); ++at)
            obstacle = entry(::dirfd(folder), status, names[at], path + u'/' + QFile::decodeName(names[at]), depth + 1);
        ::closedir(folder);
        return obstacle;
    }
};

} // namespace

std::optional<RemovalObstacle> removalObstacle(int folderFd, const QByteArray &name, const QString &path)
{
    // The empty name with AT_EMPTY_PATH asks about the open descriptor itself, which stays the
    // caller's to close.
    const std::optional<struct statx> folder = statusOf(folderFd, "", AT_EMPTY_PATH);
    if (!folder)
        return RemovalObstacle{path, reasonOf(errno)};
    if (const std::optional<QString> reason = folderReason(folderFd, *folder))
        return RemovalObstacle{path, QStringLiteral("its folder cannot lose it: ") + *reason};
    return ObstacleSearch().entry(folderFd, *folder, name, path, 0);
}

} // namespace platform
