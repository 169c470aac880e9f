/*
 * Copies one file, link or folder tree to a free name and takes the partial copy back if anything
 * fails. copyItem runs a single Copy object, which opens both parent folders and hands the item to
 * copyEntry; that picks the routine for its type, and copyFolder calls copyEntry again for its
 * children. Contents come first and metadata after them, so a folder gets its final mode and times
 * once its children are in place. Errors travel up as errno values while the first reason recorded
 * is kept for the caller.
 */
#include "platform/files/ItemCopy.h"

#include "platform/files/ExtendedAttributes.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Deeper folders are refused rather than holding one open folder per level.
constexpr int kMaximumDepth = 256;
// Bytes moved per read, 65536.
constexpr size_t kBlockSize = 1 << 16;

// The state of one copy, meant for a single run: the reason of the first failure, whether the top
// item was created, and the depth of the entry being handled.
class Copy
{
public:
    int run(const QByteArray &from, const QByteArray &to)
    {
        // Splits a path into parent folder and last name, ignoring trailing slashes. "/a/b/" gives
        // "/a" and "b", "/b" gives "/" and "b", and a bare "b" gives "." and "b". "/" leaves an
        // empty name and is refused, as are "." and "..", since none of them names an entry in a
        // parent.
        const auto split = [](const QByteArray &path, QByteArray &folder, QByteArray &name) {
            QByteArray trimmed = path;
            while (trimmed.size() > 1 && trimmed.endsWith('/'))
                trimmed.chop(1);
            const qsizetype slash = trimmed.lastIndexOf('/');
            folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : trimmed.left(slash);
            name = trimmed.mid(slash + 1);
            return !name.isEmpty() && name != "." && name != "..";
        };
        QByteArray fromFolder, fromName, toFolder, toName;
        if (!split(from, fromFolder, fromName) || !split(to, toFolder, toName))
            return fail(EINVAL, from, "the path does not name one item");
        // O_PATH is enough for a folder that only anchors the calls relative to it, and needs no
        // read permission on that folder.
        const int sourceFd = ::open(fromFolder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (sourceFd < 0)
            return fail(errno, from, nullptr);
        const int targetFd = ::open(toFolder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (targetFd < 0) {
            // Saved first because close may overwrite errno; the same pattern recurs below.
            const int error = errno;
            ::close(sourceFd);
            return fail(error, to, nullptr);
        }
        // The target's AppleDouble companion, made by this copy where the
        // target's file system keeps its attributes there.
        const QByteArray companion = "._" + toName;
        // Looked up before copying, so that cleanup can tell a companion made during this copy
        // from one that was already there.
        struct stat companionStatus {};
        const bool hadCompanion = ::fstatat(targetFd, companion.constData(), &companionStatus, AT_SYMLINK_NOFOLLOW) == 0;
        const int result = copyEntry(sourceFd, fromName, targetFd, toName, from, to, 0);
        // Without m_made, a copy refused because the target exists would go on to delete that
        // existing item.
        if (result != 0 && m_made) {
            removeEntry(targetFd, toName, 0);
            if (!hadCompanion)
                ::unlinkat(targetFd, companion.constData(), 0);
        }
        ::close(sourceFd);
        ::close(targetFd);
        return result;
    }

    // Empty until something fails.
    QString reason;

private:
    int fail(int error, const QByteArray &path, const char *why)
    {
        // The first message wins. A failing child is reported again by each folder above it, and
        // this test keeps the text that names the child itself.
        if (reason.isEmpty())
            reason = QStringLiteral("Could not copy “%1”: %2.")
                         .arg(QFile::decodeName(path),
                             why ? QString::fromUtf8(why) : QString::fromLocal8Bit(std::strerror(error)));
        return error;
    }

    // Copies the attributes of the "user." namespace between open descriptors, and returns 0 or an
    // errno value.
    static int copyAttributes(int fromFd, int toFd)
    {
        QByteArray names(4096, Qt::Uninitialized);
        ssize_t length = ::flistxattr(fromFd, names.data(), size_t(names.size()));
        // The first buffer is a guess that avoids a size query in the usual case. If it is too
        // small, the size is asked for and the list read again; a list that grows between those
        // two calls fails the copy.
        if (length < 0 && errno == ERANGE) {
            length = ::flistxattr(fromFd, nullptr, 0);
            if (length > 0) {
                names.resize(length);
                length = ::flistxattr(fromFd, names.data(), size_t(names.size()));
            }
        }
        // A source file system without extended attributes has nothing to copy, which is no error.
        if (length < 0)
            return errno == ENOTSUP ? 0 : errno;
        // The list is a run of NUL-terminated names, so splitting leaves an empty last piece; the
        // prefix test drops it together with the other namespaces.
        for (const QByteArray &name : names.left(length).split('\0')) {
            if (!name.startsWith("user."))
                continue;
            const ssize_t size = ::fgetxattr(fromFd, name.constData(), nullptr, 0);
            if (size < 0)
                return errno == ENODATA ? 0 : errno;
            QByteArray value(size, Qt::Uninitialized);
            const ssize_t read = ::fgetxattr(fromFd, name.constData(), value.data(), size_t(value.size()));
            if (read < 0)
                return errno;
            // Uses the count actually read, as the value may have become shorter since its size
            // was asked for.
            if (::fsetxattr(toFd, name.constData(), value.constData(), size_t(read), 0) != 0) {
                // The two attributes with a second home go there afterwards
                // (carryCompanionAttributes); any other is lost: a failure.
                const bool hasSecondHome = name == linuxAttributeName(kFinderInfoAttributeName) ||
                                           name == linuxAttributeName(kResourceForkAttributeName);
                // Only errors about the target's room or support for attributes are forgiven here.
                // Others, such as a permission error, fail the copy even for these two names.
                if (!hasSecondHome || (errno != ENOTSUP && errno != E2BIG && errno != ENOSPC))
                    return errno;
            }
        }
        return 0;
    }

    // The Finder information and resource fork, wherever the source keeps
    // them (an attribute or its AppleDouble companion), written where the
    // target's file system keeps them.
    static int carryCompanionAttributes(const QByteArray &from, const QByteArray &to)
    {
        for (const char *name : {kFinderInfoAttributeName, kResourceForkAttributeName}) {
            QByteArray value;
            const int read = readExtendedAttribute(from, FinalLink::DoNotFollow, name, value);
            if (read == ENODATA || read == ENOTSUP)
                continue;
            if (read != 0)
                return read;
            // Skips the write when the target already holds the same bytes, for instance because
            // copyAttributes has just put them there or the companion was copied earlier.
            QByteArray present;
            if (readExtendedAttribute(to, FinalLink::DoNotFollow, name, present) == 0 && present == value)
                continue;
            if (const int written = writeExtendedAttribute(to, FinalLink::DoNotFollow, name, value); written != 0)
                return written;
        }
        return 0;
    }

    static int copyTimes(const struct stat &status, int toFd)
    {
        // futimens expects the access time first and the modification time second.
        const timespec times[2] = {status.st_atim, status.st_mtim};
        return ::futimens(toFd, times) == 0 ? 0 : errno;
    }

    // What a copy takes over once its contents are there: the extended
    // attributes, the companion file's, the permissions and the times, in
    // that order (the times last, as every other change would move them).
    static int copyMetadata(int fromFd, int toFd, const struct stat &status, const QByteArray &from,
                            const QByteArray &to)
    {
        if (const int error = copyAttributes(fromFd, toFd))
            return error;
        if (const int error = carryCompanionAttributes(from, to))
            return error;
        // The creation mode was narrowed by the umask and, for files, widened by owner write, or
        // was 0700 for folders. This sets the source's exact bits, and comes after the attributes
        // because it may take write permission away.
        if (::fchmod(toFd, status.st_mode & 07777) != 0)
            return errno;
        return copyTimes(status, toFd);
    }

    // Copies the data through one buffer, then the metadata through the still open descriptors.
    // Errors in the loop are kept in a local so that both descriptors are closed on the way out.
    int copyFile(int fromFolder, const QByteArray &fromName, const struct stat &status, int toFolder,
        const QByteArray &toName, const QByteArray &path, const QByteArray &targetPath)
    {
        // O_NOFOLLOW makes this fail if a link has taken the file's place since its status was
        // read.
        const int in = ::openat(fromFolder, fromName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0)
            return fail(errno, path, nullptr);
        // Owner write stays on until the end so that attributes can be set.
        const int out = ::openat(toFolder, toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
            (status.st_mode & 07777) | S_IWUSR);
        if (out < 0) {
            const int error = errno;
            ::close(in);
            return fail(error, path, nullptr);
        }
        // Set right after creation, so that a later failure in the data or metadata removes the
        // partial file. Files further down go away with the top folder.
        if (m_depth == 0)
            m_made = true;
        int error = 0;
        QByteArray buffer(kBlockSize, Qt::Uninitialized);
        for (;;) {
            const ssize_t got = ::read(in, buffer.data(), kBlockSize);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            if (got == 0)
                break;
            // A write may take fewer bytes than offered: of 65536 read, a first write of 40000
            // leaves 25536 for the next round.
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(out, buffer.constData() + done, size_t(got - done));
                if (put < 0) {
                    if (errno == EINTR)
                        continue;
                    error = errno;
                    break;
                }
                done += put;
            }
            // The break above leaves only the write loop; this one ends the copy.
            if (error)
                break;
        }
        if (!error)
            error = copyMetadata(in, out, status, path, targetPath);
        // Some file systems report a failed write only at close, so its result counts unless an
        // earlier error is already held.
        if (::close(out) != 0 && !error)
            error = errno;
        ::close(in);
        return error ? fail(error, path, nullptr) : 0;
    }

    int copyLink(int fromFolder, const QByteArray &fromName, const struct stat &status, int toFolder,
        const QByteArray &toName, const QByteArray &path)
    {
        // One byte more than the link's recorded length, because readlinkat cuts a long target
        // short without an error. For a length of 11 the buffer holds 12, and a result of 12 shows
        // that the target has grown.
        QByteArray target(qsizetype(status.st_size) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlinkat(fromFolder, fromName.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return fail(errno, path, nullptr);
        if (length >= target.size())
            return fail(EAGAIN, path, "the link changed while it was copied");
        target.truncate(length);
        if (::symlinkat(target.constData(), toFolder, toName.constData()) != 0)
            return fail(errno, path, nullptr);
        if (m_depth == 0)
            m_made = true;
        // The flag sets the times of the link itself, not of what it points to. The result is not
        // checked, so times that cannot be set do not fail the copy.
        const timespec times[2] = {status.st_atim, status.st_mtim};
        ::utimensat(toFolder, toName.constData(), times, AT_SYMLINK_NOFOLLOW);
        return 0;
    }

    // Makes the folder, lists the source, copies the children and finally applies the folder's own
    // metadata. Two descriptors stay open per level during the recursion, which the depth limit
    // bounds.
    int copyFolder(int fromFolder, const QByteArray &fromName, const struct stat &status, int toFolder,
        const QByteArray &toName, const QByteArray &path, const QByteArray &targetPath, int depth)
    {
        if (depth >= kMaximumDepth)
            return fail(ELOOP, path, "its folders are nested too deeply");
        const int in = ::openat(fromFolder, fromName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0)
            return fail(errno, path, nullptr);
        // Owner-only access while the folder is being filled. It also keeps the folder writable
        // when the source is read-only; copyMetadata sets the real mode.
        if (::mkdirat(toFolder, toName.constData(), 0700) != 0) {
            const int error = errno;
            ::close(in);
            return fail(error, path, nullptr);
        }
        if (depth == 0)
            m_made = true;
        // A readable descriptor rather than O_PATH, since setting attributes, mode and times
        // through it needs a real open.
        const int out = ::openat(toFolder, toName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (out < 0) {
            const int error = errno;
            ::close(in);
            return fail(error, path, nullptr);
        }
        // On success the stream owns the descriptor: closedir closes it, and dirfd gives it back
        // until then.
        DIR *folder = ::fdopendir(in);
        if (!folder) {
            const int error = errno;
            ::close(in);
            ::close(out);
            return fail(error, path, nullptr);
        }
        QList<QByteArray> names;
        // readdir returns null both at the end and on failure; only errno, cleared beforehand,
        // tells the two apart.
        errno = 0;
        while (const dirent *entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.append(QByteArray(entry->d_name));
        }
        int error = errno;
        if (error)
            fail(error, path, nullptr);
        // AppleDouble companions first: an item copied after its companion
        // finds its attributes already there, with the companion's own bytes.
        std::stable_partition(names.begin(), names.end(), [](const QByteArray &name) { return name.startsWith("._"); });
        // The copy is written into the folder that was just made; a copy of
        // a folder into itself would meet its own copy, which is left out.
        struct stat made {};
        ::fstat(out, &made);
        for (const QByteArray &child : names) {
            if (error)
                break;
            struct stat childStatus {};
            if (::fstatat(::dirfd(folder), child.constData(), &childStatus, AT_SYMLINK_NOFOLLOW) != 0) {
                error = fail(errno, path + '/' + child, nullptr);
                break;
            }
            if (childStatus.st_dev == made.st_dev && childStatus.st_ino == made.st_ino)
                continue;
            // The status just read is passed along so that copyEntry need not ask again.
            error = copyEntry(::dirfd(folder), child, out, child, path + '/' + child, targetPath + '/' + child,
                depth + 1, &childStatus);
        }
        // Last of all, because adding children would move the folder's modification time and a
        // read-only mode would keep them out.
        if (!error)
            error = copyMetadata(::dirfd(folder), out, status, path, targetPath);
        if (error)
            fail(error, path, nullptr);
        ::closedir(folder);
        ::close(out);
        return error;
    }

    // Dispatches one entry by its type without following links. The status comes from the caller
    // when it already has one, otherwise it is read here.
    int copyEntry(int fromFolder, const QByteArray &fromName, int toFolder, const QByteArray &toName,
        const QByteArray &path, const QByteArray &targetPath, int depth, const struct stat *known = nullptr)
    {
        struct stat status {};
        if (known)
            status = *known;
        else if (::fstatat(fromFolder, fromName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(errno, path, nullptr);
        // Must precede the calls below: copyFile and copyLink read it to know whether they make
        // the top item.
        m_depth = depth;
        if (S_ISREG(status.st_mode))
            return copyFile(fromFolder, fromName, status, toFolder, toName, path, targetPath);
        if (S_ISLNK(status.st_mode))
            return copyLink(fromFolder, fromName, status, toFolder, toName, path);
        if (S_ISDIR(status.st_mode))
            return copyFolder(fromFolder, fromName, status, toFolder, toName, path, targetPath, depth);
        return fail(ENOTSUP, path, "only files, folders and links are copied");
    }

    // Takes back a copy that failed; only what this copy made is there.
    void removeEntry(int folderFd, const QByteArray &name, int depth)
    {
        // Removal goes as far as it can and reports nothing, so the error that caused it remains
        // the one returned.
        struct stat status {};
        if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        // copyFolder creates folders at depths 0 to 255 only, so this limit covers each folder the
        // copy can have made.
        if (S_ISDIR(status.st_mode) && depth < kMaximumDepth) {
            const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Owner access is restored first, as a subfolder already finished may have taken over
            // a read-only mode and could not be emptied.
            if (fd >= 0) {
                ::fchmod(fd, (status.st_mode & 07777) | S_IRWXU);
                if (DIR *folder = ::fdopendir(fd)) {
                    // Names are gathered before any is removed, because deleting entries while
                    // readdir runs can disturb the listing.
                    QList<QByteArray> names;
                    while (const dirent *entry = ::readdir(folder)) {
                        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                            names.append(QByteArray(entry->d_name));
                    }
                    for (const QByteArray &child : names)
                        removeEntry(::dirfd(folder), child, depth + 1);
                    ::closedir(folder);
                } else {
                    ::close(fd);
                }
            }
            ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR);
            return;
        }
        ::unlinkat(folderFd, name.constData(), 0);
    }

    // True once the top item exists through this copy; run may remove the target only then.
    bool m_made = false;
    // Depth of the entry last given to copyEntry, 0 for the top item. Children overwrite it, so it
    // is valid only until the next entry starts.
    int m_depth = 0;
};

} // namespace

// The caller's reason is written only on failure and keeps its old text on success.
int copyItem(const QByteArray &from, const QByteArray &to, QString *reason)
{
    Copy copy;
    const int result = copy.run(from, to);
    if (result != 0 && reason)
        *reason = copy.reason;
    return result;
}

} // namespace platform
