#include "platform/files/ItemRemoval.h"

#include "platform/files/FileManagerErrors.h"
#include "platform/files/RemovalObstacles.h"
#include "platform/files/Trash.h"

#include <QFile>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Deeper folders than this are refused rather than holding one open folder
// per level (a process has about a thousand descriptors).
constexpr int kMaximumDepth = 256;

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class Removal
{
public:
    explicit Removal(platform::ItemRemovalObserver *observer) : m_observer(observer) {}

    bool run(const QString &path)
    {
        if (!path.startsWith(u'/'))
            return fail(path, QStringLiteral("the path is not absolute"));
        QString trimmed = path;
        while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
            trimmed.chop(1);
        const qsizetype slash = trimmed.lastIndexOf(u'/');
        const QString name = trimmed.mid(slash + 1);
        if (name.isEmpty())
            return fail(path, QStringLiteral("the root folder is never removed"));
        if (name == u"." || name == u"..")
            return fail(path, QStringLiteral("the path does not name one item"));
        const QString parent = slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
        const int parentFd = ::open(QFile::encodeName(parent).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0)
            return fail(path, reasonOf(errno));
        // Nothing goes unless all of it can: a bundle emptied but for what
        // is locked would still look like the bundle.
        if (const std::optional<platform::RemovalObstacle> obstacle =
                platform::removalObstacle(parentFd, QFile::encodeName(name), trimmed)) {
            ::close(parentFd);
            fail(obstacle->path, obstacle->reason);
            return false;
        }
        // An item of a Trash goes with its record, which would otherwise
        // name an item that is no more.
        const std::optional<QString> record = platform::trashRecordOfItem(trimmed);
        if (m_observer)
            m_observer->willRemove(path);
        const bool removed = removeEntry(parentFd, QFile::encodeName(name), trimmed, 0);
        ::close(parentFd);
        if (removed && record)
            QFile::remove(*record);
        return removed && !m_failed;
    }

private:
    // Reports a failure; whether the removal goes on is kept.
    bool fail(const QString &path, const QString &reason)
    {
        m_failed = true;
        if (!m_observer || !m_observer->proceedAfterError(path, reason))
            m_stopped = true;
        return false;
    }

    bool removeEntry(int folderFd, const QByteArray &name, const QString &path, int depth)
    {
        struct stat status {};
        if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(path, reasonOf(errno));
        if (!S_ISDIR(status.st_mode))
            return unlinkEntry(folderFd, name, path, 0);
        if (depth >= kMaximumDepth)
            return fail(path, QStringLiteral("its folders are nested too deeply"));

        // O_NOFOLLOW: a folder swapped for a link since fstatat is not
        // entered; the link is removed as what it now is.
        const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP || errno == ENOTDIR)
                return unlinkEntry(folderFd, name, path, 0);
            return fail(path, reasonOf(errno));
        }
        DIR *folder = ::fdopendir(fd);
        if (!folder) {
            const int error = errno;
            ::close(fd);
            return fail(path, reasonOf(error));
        }
        // The names first, then the removals: a folder is not changed under
        // its own reading.
        QList<QByteArray> names;
        errno = 0;
        while (const dirent *entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.append(QByteArray(entry->d_name));
        }
        if (errno != 0) {
            const int error = errno;
            ::closedir(folder);
            return fail(path, reasonOf(error));
        }
        bool emptied = true;
        for (const QByteArray &child : names) {
            const QString childPath = path + u'/' + QFile::decodeName(child);
            if (m_observer)
                m_observer->willRemove(childPath);
            if (!removeEntry(::dirfd(folder), child, childPath, depth + 1)) {
                emptied = false;
                if (m_stopped)
                    break;
            }
        }
        ::closedir(folder);
        if (!emptied)
            return false;
        return unlinkEntry(folderFd, name, path, AT_REMOVEDIR);
    }

    bool unlinkEntry(int folderFd, const QByteArray &name, const QString &path, int flags)
    {
        if (::unlinkat(folderFd, name.constData(), flags) != 0)
            return fail(path, reasonOf(errno));
        return true;
    }

    platform::ItemRemovalObserver *m_observer;
    bool m_failed = false;
    bool m_stopped = false;
};

} // namespace

OSErr FSDeleteObject(const FSRef &ref)
{
    QString path;
    if (const OSStatus status = FSRefMakePath(ref, path); status != noErr)
        return OSErr(status);
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0)
        return errno == ENOENT ? fnfErr : ioErr;
    const int result = S_ISDIR(status.st_mode) ? ::rmdir(name.constData()) : ::unlink(name.constData());
    if (result == 0)
        return noErr;
    if (errno == EBUSY)
        return fBsyErr;
    return errno == ENOENT ? fnfErr : ioErr;
}

namespace platform {

bool removeItemTree(const QString &path, ItemRemovalObserver *observer)
{
    return Removal(observer).run(path);
}

} // namespace platform
