/*
 * Converts between paths, file URLs and FSRefs, with the URL as the middle step. Paths become URLs
 * and then references in QFCURLGetFSRef; the way back starts in QFCURLWithFSRef, which the path
 * and relative URL functions build on. A trailing slash in the URL's path marks a directory, and
 * it is taken off again when a plain path is needed.
 */
#include "helpers/TNCoreUtils/FileReferences.h"

#include "helpers/TNUtils/FileReferences.h"

#include <QFile>
#include <QStringList>

namespace TNCoreUtils {

namespace {
bool isDirectoryURL(const QUrl &url)
{
    return url.path().endsWith(u'/');
}

// The POSIX path of a file URL, without the trailing separator of a
// directory URL; empty for any other URL.
QString fileSystemPathOfURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    QString path = url.toLocalFile();
    // The size test keeps the root "/" from becoming empty.
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// As the Mac's string type splits a path: a leading "/" is a component of its own.
QStringList pathComponents(const QString &path)
{
    QStringList components;
    if (path.startsWith(u'/'))
        components.append(QStringLiteral("/"));
    // Empty parts are skipped, so "/a//b/" gives "/", "a" and "b".
    components.append(path.split(u'/', Qt::SkipEmptyParts));
    return components;
}

QString pathWithComponents(const QStringList &components)
{
    // The root component is written once, not joined: "/", "a", "b" gives "/a/b" and not "//a/b".
    if (!components.isEmpty() && components.first() == u"/")
        return u'/' + components.mid(1).join(u'/');
    return components.join(u'/');
}
} // namespace

bool QFCPathGetFSRef(const QString &path, FSRef *ref)
{
    return QFCURLGetFSRef(TNUtils::tnURLOfPath(path), ref);
}

bool QFCPathGetFSRefIsDirectory(const QString &path, FSRef *ref, bool isDirectory)
{
    const std::optional<QUrl> url = TNUtils::tnURLOfPath(QFCPathGetFileSystemPath(path), isDirectory);
    if (!url) {
        // Clears the reference as QFCURLGetFSRef does for a URL without a usable path, so the
        // caller keeps no old value.
        if (ref)
            *ref = FSRef {};
        return false;
    }
    return QFCURLGetFSRef(*url, ref);
}

bool QFCPathGetFSRefGetIsDirectory(const QString &path, FSRef *ref, bool *isDirectory)
{
    const QUrl url = TNUtils::tnURLOfPath(path);
    // Set from the URL before the reference is made, so it is filled in even when that fails.
    if (isDirectory)
        *isDirectory = isDirectoryURL(url);
    return QFCURLGetFSRef(url, ref);
}

bool QFCURLGetFSRef(const QUrl &url, FSRef *ref)
{
    FSRef scratch;
    // A null ref still gets a full answer: the reference is made in the scratch variable and
    // dropped.
    FSRef &made = ref ? *ref : scratch;
    const QString path = fileSystemPathOfURL(url);
    if (path.isEmpty()) {
        made = FSRef {};
        return false;
    }
    return FSPathMakeRef(path, made) == noErr;
}

std::optional<QUrl> QFCURLWithFSRef(const FSRef *ref)
{
    if (!ref)
        return std::nullopt;
    QString path;
    FSCatalogInfo info;
    if (FSRefMakePath(*ref, path) != noErr || FSGetCatalogInfo(*ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr) != noErr)
        return std::nullopt;
    // Whether the URL is a directory's comes from the catalog's node flags, not from the path's
    // text.
    return TNUtils::tnURLOfPath(path, (info.nodeFlags & kFSNodeIsDirectoryMask) != 0);
}

std::optional<QString> QFCPathWithFSRef(const FSRef *ref)
{
    const std::optional<QUrl> url = QFCURLWithFSRef(ref);
    if (!url)
        return std::nullopt;
    return fileSystemPathOfURL(*url);
}

QString QFCPathGetFileSystemPath(const QString &path)
{
    return QFile::decodeName(QFile::encodeName(path));
}

std::optional<QUrl> QFCURLRelativeURLWithFSRef(const QUrl &baseURL, const FSRef *fsRef)
{
    const std::optional<QUrl> url = QFCURLWithFSRef(fsRef);
    if (!url)
        return std::nullopt;
    QString relative =
        QFCPathGetFileSystemPath(QFCPathSubPathRelativeToBasePath(fileSystemPathOfURL(*url), fileSystemPathOfURL(baseURL)));
    // "./" keeps a first component holding ':' from reading as a scheme, and
    // the base folder itself from reading as the root.
    if (relative.section(u'/', 0, 0).contains(u':'))
        relative.prepend(QStringLiteral("./"));
    // A folder "docs" becomes "docs/", and the base folder itself, whose relative path is empty,
    // becomes "./".
    if (isDirectoryURL(*url))
        relative += relative.isEmpty() ? QStringLiteral("./") : QStringLiteral("/");
    QUrl relativeURL;
    // Decoded mode takes a percent sign in a file name as that character, not as the start of an
    // escape.
    relativeURL.setPath(relative, QUrl::DecodedMode);
    return relativeURL;
}

QString QFCPathSubPathRelativeToBasePath(const QString &path, const QString &basePath)
{
    // Only the number of the base's components counts; they are not compared, so the base must be
    // a leading part of the path. "/a/b/c" on "/a/b" drops three of four components and leaves
    // "c"; a base as long as the path or longer leaves an empty string.
    return pathWithComponents(pathComponents(path).mid(pathComponents(basePath).size()));
}

} // namespace TNCoreUtils
