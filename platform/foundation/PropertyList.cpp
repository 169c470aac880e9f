// The entry points: format detection, the size bound, and files.

#include "platform/foundation/PropertyList.h"

#include "platform/foundation/PropertyListCodec.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

PlistReadResult readPropertyList(const QByteArray &bytes, const PlistReadOptions &options)
{
    // Six bytes decide, so a binary list of any version goes to the binary reader and is never
    // parsed as XML.
    const bool binary = bytes.startsWith("bplist");
    const PlistFormat format = binary ? PlistFormat::Binary : PlistFormat::Xml;
    // Checked before either parser sees the data; exactly maxBytes is still accepted.
    if (bytes.size() > options.limits.maxBytes)
        return {nullptr, format, QStringLiteral("the property list is larger than %1 bytes").arg(options.limits.maxBytes)};
    if (binary)
        return plistcodec::readBinary(bytes, options);
    return plistcodec::readXml(bytes, options);
}

PlistReadResult readPropertyListFile(const QString &path, const PlistReadOptions &options)
{
    // The format is a placeholder here, since these failures come before any content is examined.
    auto failure = [&](const QString &reason) {
        return PlistReadResult{nullptr, PlistFormat::Xml, QStringLiteral("%1: %2").arg(path, reason)};
    };
    // O_NONBLOCK so that a FIFO never stalls the open; only regular files.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failure(QString::fromLocal8Bit(strerror(errno)));
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the one read even if the path
    // is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure(QStringLiteral("not a regular file"));
    }
    if (info.st_size > options.limits.maxBytes) {
        ::close(fd);
        return failure(QStringLiteral("larger than %1 bytes").arg(options.limits.maxBytes));
    }
    QFile file;
    // Once this succeeds, file owns the descriptor and closes it on every return; until then each
    // failure closes it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(file.errorString());
    }
    // At most one byte past the bound, in case the file grew meanwhile.
    const QByteArray bytes = file.read(options.limits.maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return failure(file.errorString());
    // The extra byte makes growth visible: with a maxBytes of 100, a grown file yields 101 bytes
    // and is refused here, not parsed truncated.
    PlistReadResult result = readPropertyList(bytes, options);
    if (!result)
        result.error = QStringLiteral("%1: %2").arg(path, result.error);
    return result;
}

PlistWriteResult writePropertyList(const PlistValue &value, PlistFormat format, const PlistLimits &limits)
{
    return format == PlistFormat::Binary ? plistcodec::writeBinary(value, limits)
                                         : plistcodec::writeXml(value, limits);
}

PlistWriteResult writePropertyListFile(const PlistValue &value, PlistFormat format, const QString &path,
                                       const PlistLimits &limits)
{
    PlistWriteResult result = writePropertyList(value, format, limits);
    // A value that cannot be encoded returns before the destination is opened.
    if (!result)
        return result;
    QSaveFile file(path);
    // The order matters: a short write counts as failure and skips commit, and without commit
    // QSaveFile discards its temporary file and leaves the old one in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(result.bytes) != result.bytes.size() || !file.commit())
        return {{}, QStringLiteral("%1: %2").arg(path, file.errorString())};
    return {};
}

} // namespace platform
