/*
 * Answers permission questions about a path by asking the kernel at the time of the call, and
 * counts a failed lookup as a no. The write check is a single faccessat; the deletion check first
 * makes the path canonical, then weighs the item and its parent folder together. Nothing is kept
 * between calls, so an answer holds only for the moment it was given.
 */
#include "platform/files/FileAccess.h"

#include "platform/files/CanonicalPath.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr quint64 kUndeletable = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;

bool hasAttribute(const struct statx &info, quint64 attribute)
{
    // The mask tells which attributes the file system reports; one it does not report counts as
    // not set.
    return (info.stx_attributes_mask & attribute) && (info.stx_attributes & attribute);
}

} // namespace

bool isWritableFileAtPath(const QByteArray &path)
{
    // constData() ends at the first NUL, so a longer path would be judged as a different, shorter
    // one.
    if (path.isEmpty() || path.contains('\0'))
        return false;
    return ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0;
}

bool isDeletableFileAtPath(const QByteArray &path)
{
    if (path.isEmpty() || path.contains('\0'))
        return false;
    // Deleting a link removes the link, not its target, so the final link must stay unresolved
    // here.
    const std::optional<QByteArray> canonical = canonicalPath(path, FinalLink::DoNotFollow);
    if (!canonical || *canonical == "/")
        return false;
    const QByteArray folder = parentOfPath(*canonical);
    struct statx item {};
    struct statx parent {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
    if (::statx(AT_FDCWD, canonical->constData(), flags, STATX_BASIC_STATS, &item) != 0
        || ::statx(AT_FDCWD, folder.constData(), flags, STATX_BASIC_STATS, &parent) != 0)
        return false;
    if (hasAttribute(item, kUndeletable) || hasAttribute(parent, kUndeletable))
        return false;
    // A mount point is no entry that can go.
    if (hasAttribute(item, STATX_ATTR_MOUNT_ROOT))
        return false;
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    // In a sticky folder of user 0, user 1000 may delete an item of user 1000, but user 1001 may
    // not.
    if (parent.stx_mode & S_ISVTX) {
        const uid_t user = ::geteuid();
        return user == 0 || item.stx_uid == user || parent.stx_uid == user;
    }
    return true;
}

} // namespace platform
