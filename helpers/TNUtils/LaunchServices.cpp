/*
 * Asks Launch Services for an item's flags and, if wanted, its display name; the path variants
 * make a URL first and end in the one URL function.
 */
#include "helpers/TNUtils/LaunchServices.h"

#include "helpers/TNUtils/FileReferences.h"

namespace TNUtils {

bool tnLSFlags(const QUrl &url, LSItemInfoFlags *flags, QString *displayName)
{
    if (!flags)
        return false;
    LSItemInfoRecord info;
    if (LSCopyItemInfoForURL(url, kLSRequestBasicFlagsOnly, info) != noErr)
        return false;
    *flags = info.flags;
    if (!displayName)
        return true;
    // Read into a local first, so that a failed call cannot touch the caller's string.
    QString name;
    if (LSCopyDisplayNameForURL(url, name) != noErr)
        return false;
    *displayName = name;
    return true;
}

bool tnLSFlagsOfPath(const QString &path, LSItemInfoFlags *flags, QString *displayName, bool isDirectory)
{
    const std::optional<QUrl> url = tnURLOfPath(path, isDirectory);
    return url && tnLSFlags(*url, flags, displayName);
}

bool tnLSFlagsOfPath(const QString &path, LSItemInfoFlags *flags, QString *displayName)
{
    const QUrl url = tnURLOfPath(path);
    // An empty URL is this tnURLOfPath overload's sign of failure; the one with a directory flag
    // gives nullopt.
    return !url.isEmpty() && tnLSFlags(url, flags, displayName);
}

bool tnLSFlagsOfPath(const QString &path, LSItemInfoFlags *flags)
{
    // The null display name also spares the second Launch Services call.
    return tnLSFlagsOfPath(path, flags, nullptr);
}

} // namespace TNUtils
