/*
 * Translates errno values into File Manager codes and keeps the reason in words beside them.
 * Failures pass through failWith, which stores the text and hands the code back, so a caller can
 * record and return in one statement. A success does not clear the text, so it is meaningful only
 * right after a failure.
 */
#include "platform/files/FileManagerFailure.h"

#include "platform/files/FileManagerErrors.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
// One per thread, so a failure on one thread cannot replace the reason another is about to read.
thread_local QString lastReason;
} // namespace

QString fileManagerFailureReason()
{
    return lastReason;
}

OSErr failWith(OSErr code, const QString &reason)
{
    lastReason = reason;
    return code;
}

OSErr osErrOfErrno(int error)
{
    switch (error) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EEXIST:
    case ENOTEMPTY: return dupFNErr;
    case EACCES:
    case EPERM:
    case EROFS: return permErr;
    case ENOSPC:
    case EDQUOT: return dskFulErr;
    case ENAMETOOLONG:
    case EILSEQ: return bdNamErr;
    case EXDEV: return diffVolErr;
    case EISDIR: return notAFileErr;
    case EINVAL: return paramErr;
    case ENOTSUP: return errFSOperationNotSupported;
    case ENOMEM: return memFullErr;
    default: return ioErr;
    }
}

OSErr failWithErrno(int error, const QString &what)
{
    // strerrordesc_np, unlike strerror, is safe on any thread.
    const char *description = ::strerrordesc_np(error);
    return failWith(osErrOfErrno(error), what + QStringLiteral(": ")
        + (description ? QString::fromUtf8(description) : QStringLiteral("error %1").arg(error)));
}

} // namespace platform
