/*
 * Reads and replaces a bundle's Info.plist through directory descriptors. Both functions start
 * with openContents and name the file relative to the descriptor it returns, so a folder renamed
 * on the way there does not send later steps elsewhere. Reading checks the opened file before
 * taking its bytes; replacing writes a temporary file beside the old one and renames it over. The
 * error text is optional throughout.
 */
#include "platform/foundation/BundleInfoFile.h"

#include "platform/foundation/DescriptorWrites.h"
#include "platform/foundation/UniqueDescriptor.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

const char kContents[] = "Contents";
const char kInfoPlist[] = "Info.plist";

// Takes the reason from errno, so it must run before any call that could change it. It returns
// false so that a caller can return its result directly.
bool failed(QString *error, const QString &what)
{
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// The bundle's Contents folder, not a link to one.
UniqueDescriptor openContents(const QString &bundlePath, QString *error)
{
    // The path to the bundle itself may go through links; only the names below it may not.
    const UniqueDescriptor bundle(::open(QFile::encodeName(bundlePath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!bundle.isValid()) {
        failed(error, bundlePath);
        return UniqueDescriptor(-1);
    }
    UniqueDescriptor contents(::openat(bundle.get(), kContents, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!contents.isValid())
        failed(error, bundlePath + QStringLiteral("/Contents"));
    return contents;
}

} // namespace

std::optional<QByteArray> readBundleInfoFile(const QString &bundlePath, QString *error)
{
    const QString path = bundlePath + QStringLiteral("/Contents/Info.plist");
    const UniqueDescriptor contents = openContents(bundlePath, error);
    if (!contents.isValid())
        return std::nullopt;
    const UniqueDescriptor file(::openat(contents.get(), kInfoPlist, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    // The open descriptor is examined rather than the name, so the checks hold for the very file
    // that is read next.
    if (!file.isValid() || ::fstat(file.get(), &info) != 0) {
        failed(error, path);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        if (error)
            *error = path + QStringLiteral(": not a regular file");
        return std::nullopt;
    }
    if (info.st_size > kMaxInfoPlistSize) {
        if (error)
            *error = path + QStringLiteral(": larger than %1 bytes").arg(kMaxInfoPlistSize);
        return std::nullopt;
    }
    // One byte more than its size, to see whether it changed meanwhile.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    // A file of 100 bytes gets a buffer of 101: growth fills it past 100, shrinkage stops short of
    // 100, and both fail the size test below.
    qsizetype size = 0;
    while (size < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + size, size_t(bytes.size() - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed(error, path);
            return std::nullopt;
        }
        if (n == 0)
            break;
        size += n;
    }
    if (size != info.st_size) {
        if (error)
            *error = path + QStringLiteral(": changed while it was read");
        return std::nullopt;
    }
    bytes.truncate(size);
    return bytes;
}

bool replaceBundleInfoFile(const QString &bundlePath, const QByteArray &bytes, QString *error)
{
    const QString path = bundlePath + QStringLiteral("/Contents/Info.plist");
    const UniqueDescriptor contents = openContents(bundlePath, error);
    if (!contents.isValid())
        return false;
    // The new file keeps the permissions of the one it replaces.
    struct stat old {};
    const mode_t mode = ::fstatat(contents.get(), kInfoPlist, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)
        ? old.st_mode & 07777
        : 0644;
    const QByteArray temporary = QByteArrayLiteral(".Info.plist.")
        + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    // O_EXCL turns an existing file of that name into a failure, and 0600 keeps the contents to
    // the owner until the final mode is set.
    const UniqueDescriptor file(::openat(contents.get(), temporary.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isValid())
        return failed(error, path);
    // The rename comes last, after fsync, so the name Info.plist does not stand for half-written
    // data; each step runs only when the one before it worked.
    const bool written = writeAll(file.get(), bytes) && ::fchmod(file.get(), mode) == 0 && ::fsync(file.get()) == 0
        && ::renameat(contents.get(), temporary.constData(), contents.get(), kInfoPlist) == 0;
    if (!written) {
        // unlinkat may set errno itself, and the message must give the first failure.
        const int reason = errno;
        ::unlinkat(contents.get(), temporary.constData(), 0);
        errno = reason;
        return failed(error, path);
    }
    return true;
}

} // namespace platform
