/*
 * Moves an item by renaming its directory entry, so no data is copied. The path is cut into a
 * parent and a last name; the parent and the destination are made canonical and opened as
 * descriptors, and the rename works on those descriptors plus the name. Errors come back as plain
 * errno values, saved before a close or a clean-up call can change errno.
 */
#include "platform/files/ItemMove.h"

#include "platform/files/CanonicalPath.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int renameWithoutReplacing(int fromDirFd, const char *from, int toDirFd, const char *to, bool isFolder)
{
    if (::renameat2(fromDirFd, from, toDirFd, to, RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if ((error != EINVAL && error != ENOSYS) || isFolder)
        return error;
    if (::linkat(fromDirFd, from, toDirFd, to, 0) != 0)
        return errno;
    // Until this unlink the item has both names. If it fails, the new name is taken away again, so
    // the item is left under its old name alone.
    if (::unlinkat(fromDirFd, from, 0) != 0) {
        const int unlinkError = errno;
        ::unlinkat(toDirFd, to, 0);
        return unlinkError;
    }
    return 0;
}

ItemMoveOutcome moveItemIntoFolder(const QString &path, const QString &folder)
{
    QByteArray bytes = QFile::encodeName(path);
    // "/a/b/" becomes "/a/b"; the size test keeps the single slash of "/".
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    const QByteArray name = lastComponentOfPath(bytes);
    if (!bytes.startsWith('/') || name.isEmpty() || name == "." || name == "..")
        return {std::nullopt, EINVAL};
    const std::optional<QByteArray> parent = canonicalPath(parentOfPath(bytes), FinalLink::Follow);
    const std::optional<QByteArray> target = canonicalPath(QFile::encodeName(folder), FinalLink::Follow);
    if (!parent || !target)
        return {std::nullopt, ENOENT};
    const int fromFd = ::open(parent->constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fromFd < 0)
        return {std::nullopt, errno};
    const int toFd = ::open(target->constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (toFd < 0) {
        const int error = errno;
        ::close(fromFd);
        return {std::nullopt, error};
    }
    struct stat item {};
    int error = ::fstatat(fromFd, name.constData(), &item, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    if (error == 0)
        error = renameWithoutReplacing(fromFd, name.constData(), toFd, name.constData(), S_ISDIR(item.st_mode));
    ::close(fromFd);
    ::close(toFd);
    if (error != 0)
        return {std::nullopt, error};
    return {QFile::decodeName(childOfPath(*target, name)), 0};
}

} // namespace platform
