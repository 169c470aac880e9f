/*
 * Shows items through the Finder by way of the shared NSWorkspace. The two list functions turn
 * each variant into a path, standardise it and hand it to the single-path functions, answering
 * true once one item has succeeded. Revealing selects an item that exists; for one that is gone it
 * climbs parent by parent and hands a folder to the opening function.
 */
#include "helpers/TNAppUtils/FinderRevealAndOpen.h"

#include "helpers/TNCoreUtils/FileExistence.h"
#include "helpers/TNUtils/LaunchServices.h"
#include "platform/foundation/PathStandardization.h"
#include "platform/launch/Workspace.h"

#include <QUrl>

#include <optional>

namespace TNAppUtils {

namespace {

using TNCoreUtils::QFCPathExists;

// The path without its last component, as the Mac's paths count them: "/"
// is a component of an absolute path. Nothing when only one is left.
std::optional<QString> parentOf(const QString &path)
{
    QString trimmed = path;
    // The size test keeps "/" whole, while "/a/b/" is cut down to "/a/b" so that its parent is
    // "/a" and not "/a/b".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0 || trimmed == u"/")
        return std::nullopt;
    if (slash == 0)
        return QStringLiteral("/");
    QString parent = trimmed.left(slash);
    // Doubled separators leave slashes behind: "/a//b" is cut to "/a/" first and becomes "/a"
    // here.
    while (parent.size() > 1 && parent.endsWith(u'/'))
        parent.chop(1);
    return parent;
}

std::optional<QString> pathOfItem(const QVariant &item)
{
    if (item.typeId() == QMetaType::QString)
        return item.toString();
    if (item.typeId() == QMetaType::QUrl) {
        // "file://localhost/..." is this computer's file as much as
        // "file:///..." (Qt would keep the host in front of the path); a file
        // of another host is none of this computer's.
        const QUrl url = item.toUrl();
        const QString host = url.host();
        const QString path = url.path(QUrl::FullyDecoded);
        if (url.isLocalFile() && (host.isEmpty() || host.compare(u"localhost", Qt::CaseInsensitive) == 0)
            && !path.isEmpty())
            return path;
    }
    return std::nullopt;
}

} // namespace

bool QFAPathRevealInFinder(const QString &path)
{
    // For an item that exists, the selection's result is final: a refused selection does not fall
    // back to the parent folder.
    if (QFCPathExists(path))
        return NSWorkspace::sharedWorkspace().selectFile(path, QString());
    std::optional<QString> folder = parentOf(path);
    // Each parent is shorter than the last, so the climb ends: "/a/b/c" tries "/a/b", "/a", then
    // "/". A folder that is missing, whose flags cannot be read or that fails to open passes the
    // turn to its own parent.
    while (folder) {
        LSItemInfoFlags flags = 0;
        if (QFCPathExists(*folder) && TNUtils::tnLSFlagsOfPath(*folder, &flags)) {
            if (flags & kLSItemInfoIsInvisible)
                return false;
            if (tnOpenItemWithFinder(*folder))
                return true;
        }
        folder = parentOf(*folder);
    }
    return false;
}

bool tnOpenItemWithFinder(const QString &path)
{
    const QString standardized = stringByStandardizingPath(path);
    if (!QFCPathExists(standardized))
        return false;
    return NSWorkspace::sharedWorkspace().openFile(standardized);
}

bool tnRevealItemsInFinder(const QVariantList &items)
{
    bool any = false;
    for (const QVariant &item : items) {
        if (const std::optional<QString> path = pathOfItem(item)) {
            // A success does not end the loop; the items after it are still shown.
            if (QFAPathRevealInFinder(stringByStandardizingPath(*path)))
                any = true;
        }
    }
    return any;
}

bool tnOpenItemsWithFinder(const QVariantList &items)
{
    bool any = false;
    for (const QVariant &item : items) {
        if (const std::optional<QString> path = pathOfItem(item)) {
            const QString standardized = stringByStandardizingPath(*path);
            if (QFCPathExists(standardized) && tnOpenItemWithFinder(standardized))
                any = true;
        }
    }
    return any;
}

} // namespace TNAppUtils
