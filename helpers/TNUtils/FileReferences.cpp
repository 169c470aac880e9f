#include "helpers/TNUtils/FileReferences.h"

#include "helpers/TNCoreUtils/FileReferences.h"
#include "helpers/TNCoreUtils/FileTypes.h"
#include "helpers/TNCoreUtils/HFSNames.h"

#include <QDir>
#include <QFileInfo>

namespace TNUtils {

namespace {
QUrl fileURL(const QString &path, bool isDirectory)
{
    // Joined by hand: Qt takes a name that starts with ":" for one of its
    // resources, and such a name for an absolute path.
    QString absolute = path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
    // "//x" is "/x" to POSIX, but would name a host in a URL.
    while (absolute.startsWith(QStringLiteral("//")))
        absolute.remove(0, 1);
    while (absolute.size() > 1 && absolute.endsWith(u'/'))
        absolute.chop(1);
    if (isDirectory && absolute != u"/")
        absolute += u'/';
    return QUrl::fromLocalFile(absolute);
}

// The path split as the Mac's string type splits it: trailing separators
// ignored, the root's parent is the root.
struct LastComponent {
    QString parent;
    QString name;
};

LastComponent splitLastComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {QString(), path};
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}
} // namespace

QUrl tnURLOfPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    return fileURL(path, path.endsWith(u'/') || QFileInfo(path).isDir());
}

std::optional<QUrl> tnURLOfPath(const QString &path, bool isDirectory)
{
    if (path.isEmpty())
        return std::nullopt;
    return fileURL(path, isDirectory);
}

bool QFPathGetFSRef(const QString &path, FSRef *ref, bool traverseLink)
{
    return QFPathGetFSRef(path, ref, nullptr, traverseLink);
}

bool QFPathGetFSRef(const QString &path, FSRef *ref, bool *isDirectory, bool traverseLink)
{
    if (traverseLink)
        return TNCoreUtils::QFCPathGetFSRefGetIsDirectory(path, ref, isDirectory);

    const auto fail = [ref, isDirectory] {
        if (ref)
            *ref = FSRef {};
        if (isDirectory)
            *isDirectory = false;
        return false;
    };
    const std::optional<NSFileType> type = TNCoreUtils::QFCPathGetFileType(path);
    if (!type)
        return fail();
    if (isDirectory)
        *isDirectory = *type == NSFileType::Directory;
    const LastComponent split = splitLastComponent(path);
    FSRef parentRef;
    if (!TNCoreUtils::QFCPathGetFSRefIsDirectory(split.parent, &parentRef, true))
        return fail();
    HFSUniStr255 name;
    TNCoreUtils::QFCPathNameGetHFSUniStr255(split.name, &name);
    FSRef made;
    if (FSMakeFSRefUnicode(parentRef, name.length, name.unicode, made) != noErr)
        return fail();
    if (ref)
        *ref = made;
    return true;
}

bool QFPathGetParentFSRef(const QString &path, FSRef *parentRef, HFSUniStr255 *name)
{
    FSRef ref;
    if (TNCoreUtils::QFCPathGetFSRef(path, &ref) && FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, name, parentRef) == noErr)
        return true;
    if (parentRef)
        *parentRef = FSRef {};
    return false;
}

} // namespace TNUtils
