#pragma once
// The file type of an item itself: a final symbolic link is not followed.

#include "platform/files/FileAttributes.h"

#include <QString>

#include <optional>

namespace TNCoreUtils {

// The type of the item at the path; nullopt when there is no item.
std::optional<NSFileType> QFCPathGetFileType(const QString &path);

// Whether the item at the path is itself a symbolic link.
bool QFCPathIsSymbolicLink(const QString &path);

} // namespace TNCoreUtils
