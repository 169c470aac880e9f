/*
 * Answers questions about paths: whether two are the same or one lies in the other, whether an
 * item belongs to a package, what it is called, what a folder shows and which name is still free.
 * Most comparisons first standardize the path and split it into components, so that they work on
 * whole names and not on characters. The disk is asked where text cannot decide, for case
 * sensitivity, package and visibility flags, and existence. Questions that cannot be answered end
 * in false, nullopt, null or a plain fallback name.
 */
#include "helpers/TNUtils/PathsAndNames.h"

#include "helpers/TNCoreUtils/FileExistence.h"
#include "helpers/TNUtils/FileReferences.h"
#include "helpers/TNUtils/LaunchServices.h"
#include "platform/files/Volumes.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PathStandardization.h"
#include "platform/foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace TNUtils {

namespace {

// The variants tried before a unique path is given up on.
constexpr int kMaxUniqueVariants = 100'000;

// As the Mac's string type splits a path: a leading "/" is a component.
QStringList componentsOf(const QString &path)
{
    // Empty parts are dropped, so "/a//b/" gives "/", "a", "b" and the root alone gives "/".
    QStringList components;
    if (path.startsWith(u'/'))
        components.append(QStringLiteral("/"));
    components.append(path.split(u'/', Qt::SkipEmptyParts));
    return components;
}

// The reverse of componentsOf for the first count components.
QString joined(const QStringList &components, qsizetype count)
{
    const QStringList part = components.mid(0, count);
    // The root component is itself a slash; joined like the others it would give "//a".
    if (!part.isEmpty() && part.first() == u"/")
        return u'/' + part.mid(1).join(u'/');
    return part.join(u'/');
}

// Whether the first count components of both name the same places: a
// component that differs only in case matches where its folder ignores case.
bool leadingComponentsMatch(const QStringList &a, const QStringList &b, qsizetype count)
{
    // Both lists must have at least count components. For "/Data/Report" and "/Data/report" the
    // first two are equal, and at the third the folder "/Data" is asked whether it ignores case.
    for (qsizetype i = 0; i < count; ++i) {
        if (a[i] == b[i])
            continue;
        // The first component has no folder before it that could be asked, so it must match
        // exactly.
        if (i == 0 || a[i].compare(b[i], Qt::CaseInsensitive) != 0)
            return false;
        if (!platform::isCaseInsensitiveFolder(QFile::encodeName(joined(a, i))))
            return false;
    }
    return true;
}

// The path split at its last component, the extension apart for a file.
struct NameParts {
    QString folder;
    QString base;
    QString extension; // empty: none
};

// "/a/b.tar.gz" gives the folder "/a", the base "b.tar" and the extension "gz". A folder's name is
// kept whole.
NameParts namePartsOf(const QString &path, bool isFolder)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    NameParts parts;
    // For an item right below the root the slash is at 0, and left(0) would lose the root.
    parts.folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    parts.base = path.mid(slash + 1);
    if (!isFolder) {
        // A leading point makes a hidden name, not an extension.
        const qsizetype point = parts.base.lastIndexOf(u'.');
        // A point at the very end is no extension either, so "name." stays whole.
        if (point > 0 && point < parts.base.size() - 1) {
            parts.extension = parts.base.mid(point + 1);
            parts.base.truncate(point);
        }
    }
    return parts;
}

enum class Place { Free, Taken, Unknown };

// Nothing is free but what certainly is not there: a folder that cannot be
// searched hides what it holds.
Place placeAt(const QString &path)
{
    struct stat info {};
    // lstat does not follow a final link, so a link whose target is missing still counts as taken.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return Place::Taken;
    // Errors other than ENOENT do not prove that the name is unused.
    return errno == ENOENT ? Place::Free : Place::Unknown;
}

std::shared_ptr<const platform::PlistDictionary> dictionaryInFile(const QString &path)
{
    // An Info.plist is a few kilobytes; these bounds keep a hostile one cheap.
    platform::PlistReadOptions options;
    options.limits.maxBytes = 1024 * 1024;
    options.limits.maxDepth = 64;
    options.limits.maxObjects = 100'000;
    const platform::PlistReadResult read = platform::readPropertyListFile(path, options);
    if (!read)
        return nullptr;
    return std::const_pointer_cast<const platform::PlistValue>(read.value)->asDictionary();
}

} // namespace

bool tnIsEqualToPath(const QString &path, const std::optional<QString> &otherPath)
{
    if (!otherPath)
        return false;
    const QString a = stringByStandardizingPath(path);
    const QString b = stringByStandardizingPath(*otherPath);
    // Equal texts need no look at how the folders treat case.
    if (a == b)
        return true;
    const QStringList first = componentsOf(a);
    const QStringList second = componentsOf(b);
    return first.size() == second.size() && leadingComponentsMatch(first, second, first.size());
}

bool tnIsChildOf(const QString &path, const std::optional<QString> &parentPath)
{
    if (!parentPath)
        return false;
    const QString child = stringByStandardizingPath(path);
    const QString parent = stringByStandardizingPath(*parentPath);
    // An empty path has no components, so without this check an empty parent would match any path.
    if (child.isEmpty() || parent.isEmpty())
        return false;
    const QStringList childComponents = componentsOf(child);
    const QStringList parentComponents = componentsOf(parent);
    // The child must have more components than the parent, so a path is no child of itself.
    return childComponents.size() > parentComponents.size()
        && leadingComponentsMatch(childComponents, parentComponents, parentComponents.size());
}

// Compares the texts as they are, with case and without standardizing, and does not touch the
// disk.
bool tnFastIsChildOf(const QString &path, const std::optional<QString> &parentPath)
{
    if (!parentPath)
        return false;
    const qsizetype n = path.size();
    const qsizetype m = parentPath->size();
    if (n == 0 || m == 0 || n <= m || !path.startsWith(*parentPath))
        return false;
    if (parentPath->endsWith(u'/'))
        return true;
    // The slash must follow the parent's text directly: "/a/bc" is not in "/a/b". Something must
    // come after it as well, so "/a/b/" is no child of "/a/b".
    return n > m + 1 && path[m] == u'/';
}

// Looks at the item itself and then upwards, at no more than maxLevels items. For "/A/B.app/C"
// with 2 levels, C is examined first and then B.app; with 1 level the search ends at C.
bool tnIsPathPackageOrPartOfPackageCheckingMaxLevels(const QString &path, quint32 maxLevels)
{
    qsizetype components = componentsOf(path).size();
    if (components < 2 || maxLevels == 0)
        return false;
    FSRef ref;
    if (!QFPathGetFSRef(path, &ref, false))
        return false;
    for (quint32 examined = 1;; ++examined) {
        LSItemInfoRecord info;
        if (LSCopyItemInfoForRef(ref, kLSRequestBasicFlagsOnly, info) != noErr)
            return false;
        if (info.flags & kLSItemInfoIsPackage)
            return true;
        // The count falls with each step up, and below 2 just the root would be left, which is not
        // examined.
        if (--components < 2 || examined >= maxLevels)
            return false;
        FSRef parent;
        // An empty parent reference means that there is nothing further up.
        if (FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, nullptr, &parent) != noErr || parent == FSRef {})
            return false;
        ref = parent;
    }
}

// Starts at the parent, so a package that lies in no other package gives false; the levels are
// counted from the parent too.
bool tnIsPathPartOfPackageCheckingMaxLevels(const QString &path, quint32 maxLevels)
{
    const std::optional<QString> parent = tnParentPathOfPath(path);
    return parent && tnIsPathPackageOrPartOfPackageCheckingMaxLevels(*parent, maxLevels);
}

std::optional<QString> tnParentPathOfPath(const QString &path)
{
    const QString standard = stringByStandardizingPath(path);
    const QStringList components = componentsOf(standard);
    // The root and a relative path of one name have no parent to give.
    if (components.size() < 2)
        return std::nullopt;
    const QString parent = joined(components, components.size() - 1);
    if (parent.isEmpty())
        return std::nullopt;
    return parent;
}

QString tnDisplayNameOfPath(const QString &path)
{
    QString name;
    if (!path.isEmpty() && LSCopyDisplayNameForURL(tnURLOfPath(path), name) == noErr)
        return name;
    // When Launch Services gives no name, the last component serves, which is "/" for the root.
    const QStringList components = componentsOf(path);
    return components.isEmpty() ? QString() : components.last();
}

std::shared_ptr<const platform::PlistDictionary> tnInfoDictionaryForPath(const QString &path)
{
    const std::shared_ptr<NSBundle> bundle = NSBundle::bundleWithPath(path);
    return bundle ? bundle->infoDictionary() : nullptr;
}

// Finds and reads the property list file itself instead of going through NSBundle.
std::shared_ptr<const platform::PlistDictionary> tnInfoDictionaryForPathUncached(const QString &path)
{
    LSItemInfoFlags flags = 0;
    if (!tnLSFlagsOfPath(path, &flags))
        return nullptr;
    QString file;
    // The package flag is tested first, so a framework that is flagged as a package is read from
    // Contents.
    if (flags & kLSItemInfoIsPackage)
        file = path + QStringLiteral("/Contents/Info.plist");
    else if (QFileInfo(path).suffix() == u"framework")
        file = path + QStringLiteral("/Resources/Info.plist");
    else
        return nullptr;
    file = stringByStandardizingPath(file);
    if (!TNCoreUtils::QFCPathExists(file))
        return nullptr;
    return dictionaryInFile(file);
}

std::optional<QStringList> tnVisibleDirectoryContentsAtPath(const QString &path, bool)
{
    const QDir folder(path);
    // nullopt tells a folder that cannot be listed from an empty one, which gives an empty list.
    if (path.isEmpty() || !folder.exists() || !folder.isReadable())
        return std::nullopt;
    // Hidden and system entries are requested too, so that the Launch Services flag below decides
    // what is visible and not Qt's filter.
    QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    if (names.isEmpty())
        return names;
    QStringList visible;
    for (const QString &name : names) {
        LSItemInfoFlags flags = 0;
        // An entry whose flags cannot be had is left out.
        if (tnLSFlagsOfPath(path + u'/' + name, &flags) && !(flags & kLSItemInfoIsInvisible))
            visible.append(name);
    }
    return visible;
}

// Finds a name but creates nothing. If "/a/b.txt" is taken, "/a/b-1.txt" and "/a/b-2.txt" are
// tried in turn; for a folder "/a/b.d" the number goes at the end, "/a/b.d-1".
std::optional<QString> tnUniquePathOfPath(const QString &path)
{
    const QString standard = stringByStandardizingPath(path);
    bool isFolder = false;
    switch (placeAt(standard)) {
    case Place::Free:
        return standard;
    case Place::Unknown:
        return std::nullopt;
    case Place::Taken:
        TNCoreUtils::QFCPathExistsIsDirectory(standard, &isFolder, false);
        break;
    }
    const NameParts parts = namePartsOf(standard, isFolder);
    // The root becomes empty because the candidate adds its own slash; otherwise it would begin
    // with "//".
    const QString folder = parts.folder == u"/" ? QString() : parts.folder;
    for (int i = 1; i <= kMaxUniqueVariants; ++i) {
        QString candidate = folder + u'/' + parts.base + u'-' + QString::number(i);
        if (!parts.extension.isEmpty())
            candidate += u'.' + parts.extension;
        switch (placeAt(candidate)) {
        case Place::Free:
            return candidate;
        // Ends the search, as the other variants lie in the same folder.
        case Place::Unknown:
            return std::nullopt;
        case Place::Taken:
            break;
        }
    }
    return std::nullopt;
}

} // namespace TNUtils
