#include "helpers/TNUtils/RemovalAndTrash.h"

#include "helpers/TNCoreUtils/FileExistence.h"
#include "helpers/TNCoreUtils/ScriptExecution.h"
#include "helpers/TNCoreUtils/TextEditing.h"
#include "helpers/TNUtils/FileReferences.h"
#include "platform/files/FSRef.h"
#include "platform/foundation/PathStandardization.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace TNUtils {

namespace {

// The File Manager's answer for an object in use.
constexpr OSErr fBsyErr = -47;

// A minute of retries, one a second: an item still busy after that is
// held by something that will not let go soon, and the run loop should not
// carry the timer for the program's whole life.
constexpr int kBusyRetries = 60;

// Deeper folders than this are refused rather than holding one open folder
// per level (a process has about a thousand descriptors).
constexpr int kMaximumDepth = 256;

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// One removal: walks folders through their open descriptors, so that no
// path is looked up again once the walk has started.
class Removal
{
public:
    explicit Removal(TNFileManagerHandler *handler) : m_handler(handler) {}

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
        if (m_handler)
            m_handler->fileManagerWillProcessPath(path);
        const bool removed = removeEntry(parentFd, QFile::encodeName(name), trimmed, 0);
        ::close(parentFd);
        return removed && !m_failed;
    }

private:
    // Reports an error; false, and whether the removal goes on is kept.
    bool fail(const QString &path, const QString &reason)
    {
        m_failed = true;
        const QVariantMap errorInfo{
            {QStringLiteral("Error"), QStringLiteral("Could not remove “%1”: %2.").arg(path, reason)},
            {QStringLiteral("Path"), path},
        };
        if (!m_handler || !m_handler->fileManagerShouldProceedAfterError(errorInfo))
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
            if (m_handler)
                m_handler->fileManagerWillProcessPath(childPath);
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

    TNFileManagerHandler *m_handler;
    bool m_failed = false;
    bool m_stopped = false;
};

// Deletes one file, link or empty folder, as the File Manager does: fBsyErr
// while the system holds it.
OSErr deleteObject(const FSRef &ref)
{
    QString path;
    if (const OSStatus status = FSRefMakePath(ref, path); status != noErr)
        return OSErr(status);
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0)
        return errno == ENOENT ? OSErr(-43) : OSErr(-36);
    const int result = S_ISDIR(status.st_mode) ? ::rmdir(name.constData()) : ::unlink(name.constData());
    if (result == 0)
        return noErr;
    if (errno == EBUSY)
        return fBsyErr;
    return errno == ENOENT ? OSErr(-43) : OSErr(-36);
}

void deleteWhenNotBusy(const QPointer<QObject> &target, bool hasTarget, const QString &path, int retriesLeft)
{
    FSRef ref;
    if (!QFPathGetFSRef(path, &ref, false))
        return;
    if (deleteObject(ref) != fBsyErr || retriesLeft <= 0)
        return;
    const auto retry = [target, hasTarget, path, retriesLeft] {
        deleteWhenNotBusy(target, hasTarget, path, retriesLeft - 1);
    };
    if (!hasTarget)
        QTimer::singleShot(1000, retry);
    else if (target)
        QTimer::singleShot(1000, target.data(), retry);
}

} // namespace

void TNFileManagerHandler::fileManagerWillProcessPath(const QString &)
{
}

bool TNFileManagerHandler::fileManagerShouldProceedAfterError(const QVariantMap &errorInfo)
{
    m_errorInfo = errorInfo;
    return false;
}

bool removeFileAtPath(const QString &path, TNFileManagerHandler *handler)
{
    return Removal(handler).run(path);
}

bool tnRemoveFile(const QString &path)
{
    return removeFileAtPath(path, nullptr);
}

bool tnRemoveFileIfExists(const QString &path)
{
    if (!TNCoreUtils::QFCPathExistsTraverseLink(path, false))
        return true;
    return tnRemoveFile(path);
}

std::optional<QString> tnRemoveFile2(const QString &path)
{
    TNFileManagerHandler handler;
    const bool removed = removeFileAtPath(path, &handler);
    std::optional<QString> reason;
    if (handler.errorInfo())
        reason = handler.errorInfo()->value(QStringLiteral("Error")).toString();
    if (!removed && !reason)
        reason = QStringLiteral("Could not delete file item.");
    return reason;
}

bool tnRemoveFiles(const QVariantList &paths)
{
    bool allGone = true;
    for (const QVariant &element : paths) {
        if (!element.isValid() || element.isNull())
            continue;
        // Only paths can be removed; anything else is an element that failed.
        if (element.typeId() != QMetaType::QString) {
            allGone = false;
            continue;
        }
        if (!tnRemoveFileIfExists(stringByStandardizingPath(element.toString())))
            allGone = false;
    }
    return allGone;
}

void tnRemovePathAfterNotBusy(QObject *target, const QString &path)
{
    deleteWhenNotBusy(QPointer<QObject>(target), target != nullptr, path, kBusyRetries);
}

std::optional<QString> tnMoveToTrash(const QString &path)
{
    const QString standardized = stringByStandardizingPath(path);
    if (!TNCoreUtils::QFCPathExists(standardized))
        return std::nullopt;
    // The path goes into the script as the inside of a quoted string;
    // concatenation, never a format, so nothing in it is read as one.
    const QString source = QStringLiteral("set x to POSIX file \"") +
                           TNCoreUtils::tnStringByEscapingDoubleQuotes(standardized) + QStringLiteral("\"\n") +
                           QStringLiteral("tell application \"Finder\" to set y to delete x\n"
                                          "tell application \"Finder\" to set r to y as text\n"
                                          "POSIX path of r\n");
    return TNCoreUtils::tnExecuteAsAppleScript(source);
}

} // namespace TNUtils
