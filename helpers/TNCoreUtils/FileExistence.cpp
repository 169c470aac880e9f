/*
 * Answers whether an item exists by asking for its file attributes. The shorter forms all end in
 * the three-argument function, which refuses relative paths before it reaches the file system.
 */
#include "helpers/TNCoreUtils/FileExistence.h"

#include "platform/files/FileAttributes.h"

namespace TNCoreUtils {

namespace {
bool isAbsolute(const QString &path)
{
    return path.startsWith(u'/');
}
} // namespace

bool QFCPathExists(const QString &path)
{
    return QFCPathExistsIsDirectory(path, nullptr, true);
}

bool QFCPathExistsIsDirectory(const QString &path, bool *isDirectory)
{
    return QFCPathExistsIsDirectory(path, isDirectory, true);
}

bool QFCPathExistsTraverseLink(const QString &path, bool traverseLink)
{
    return QFCPathExistsIsDirectory(path, nullptr, traverseLink);
}

bool QFCPathExistsIsDirectory(const QString &path, bool *isDirectory, bool traverseLink)
{
    // Cleared before the first return, so the caller reads false and not an old value when there
    // is no item.
    if (isDirectory)
        *isDirectory = false;
    if (!isAbsolute(path))
        return false;
    const std::optional<NSFileAttributes> attributes = fileAttributesAtPath(path, traverseLink);
    if (!attributes)
        return false;
    if (isDirectory)
        *isDirectory = attributes->fileType == NSFileType::Directory;
    return true;
}

} // namespace TNCoreUtils
