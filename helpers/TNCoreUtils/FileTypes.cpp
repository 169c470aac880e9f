/*
 * Reads an item's type from its attributes without following a final link; a path with no item has
 * no type and so is not a symbolic link.
 */
#include "helpers/TNCoreUtils/FileTypes.h"

namespace TNCoreUtils {

std::optional<NSFileType> QFCPathGetFileType(const QString &path)
{
    const std::optional<NSFileAttributes> attributes = fileAttributesAtPath(path, false);
    if (!attributes)
        return std::nullopt;
    return attributes->fileType;
}

bool QFCPathIsSymbolicLink(const QString &path)
{
    return QFCPathGetFileType(path) == NSFileType::SymbolicLink;
}

} // namespace TNCoreUtils
