/*
 * Encodes the path for the file system and keeps only the type from what statusOfItem finds; an
 * empty path, or one holding NUL, counts as no item.
 */
#include "platform/files/FileAttributes.h"

#include "platform/files/FileIdentity.h"

#include <QFile>

#include <fcntl.h>

std::optional<NSFileAttributes> fileAttributesAtPath(const QString &path, bool traverseLink)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.contains('\0'))
        return std::nullopt;
    const auto status = platform::statusOfItem(AT_FDCWD, encoded.constData(),
        traverseLink ? platform::FinalLink::Follow : platform::FinalLink::DoNotFollow);
    if (!status)
        return std::nullopt;
    return NSFileAttributes {status->type};
}
