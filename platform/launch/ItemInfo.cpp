#include "platform/launch/ItemInfo.h"

#include "platform/files/CanonicalPath.h"
#include "platform/files/CatalogInfo.h"
#include "platform/files/FileManagerErrors.h"

#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A ".hidden" file longer than this is not read: it is a list of names.
constexpr qint64 kHiddenListMaxBytes = 1024 * 1024;

bool isListedHidden(const QByteArray &path)
{
    const QByteArray name = platform::lastComponentOfPath(path);
    const int fd = ::open(platform::childOfPath(platform::parentOfPath(path), ".hidden").constData(),
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    QFile list;
    if (!list.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const QByteArray names = list.read(kHiddenListMaxBytes);
    for (const QByteArray &line : names.split('\n')) {
        if (line == name)
            return true;
    }
    return false;
}

OSStatus itemInfo(const QByteArray &path, LSRequestedInfo whichInfo, LSItemInfoRecord &record)
{
    struct statx status {};
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MODE, &status) != 0)
        return fnfErr;
    FSCatalogInfo catalog;
    const quint16 finderFlags = platform::readCatalogInfo(path, kFSCatInfoFinderInfo, catalog) == noErr
        ? platform::finderFlagsOf(catalog) : 0;
    const QString name = QFile::decodeName(platform::lastComponentOfPath(path));
    LSItemInfoFlags flags = 0;
    if (S_ISDIR(status.stx_mode)) {
        flags |= kLSItemInfoIsContainer;
        if (platform::hasPackageExtension(name) || (finderFlags & kHasBundle))
            flags |= kLSItemInfoIsPackage;
        if ((flags & kLSItemInfoIsPackage) && name.endsWith(QStringLiteral(".app"), Qt::CaseInsensitive))
            flags |= kLSItemInfoIsApplication | kLSItemInfoIsNativeApp;
        if ((status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT))
            flags |= kLSItemInfoIsVolume;
    } else {
        flags |= kLSItemInfoIsPlainFile;
        if (S_ISLNK(status.stx_mode))
            flags |= kLSItemInfoIsSymlink;
        else if (S_ISREG(status.stx_mode) && (finderFlags & kIsAlias))
            flags |= kLSItemInfoIsAliasFile;
    }
    if ((name.startsWith(u'.') && path != "/") || (finderFlags & kIsInvisible) || (path != "/" && isListedHidden(path)))
        flags |= kLSItemInfoIsInvisible;
    record.flags = flags;
    record.extension.clear();
    if (whichInfo & kLSRequestExtension) {
        const qsizetype point = name.lastIndexOf(u'.');
        if (point > 0 && point < name.size() - 1)
            record.extension = name.mid(point + 1);
    }
    return noErr;
}

std::optional<QByteArray> pathOfFileURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return platform::canonicalPath(QFile::encodeName(path), platform::FinalLink::DoNotFollow);
}

QString displayNameOf(const QByteArray &canonical)
{
    return canonical == "/" ? QStringLiteral("/") : QFile::decodeName(platform::lastComponentOfPath(canonical));
}

} // namespace

OSStatus LSCopyItemInfoForURL(const QUrl &url, LSRequestedInfo whichInfo, LSItemInfoRecord &itemInfo)
{
    if (!url.isLocalFile())
        return paramErr;
    const std::optional<QByteArray> path = pathOfFileURL(url);
    return path ? ::itemInfo(*path, whichInfo, itemInfo) : fnfErr;
}

OSStatus LSCopyItemInfoForRef(const FSRef &ref, LSRequestedInfo whichInfo, LSItemInfoRecord &itemInfo)
{
    QString path;
    if (const OSStatus error = FSRefMakePath(ref, path); error != noErr)
        return error;
    return ::itemInfo(QFile::encodeName(path), whichInfo, itemInfo);
}

OSStatus LSCopyDisplayNameForURL(const QUrl &url, QString &displayName)
{
    if (!url.isLocalFile())
        return paramErr;
    const std::optional<QByteArray> path = pathOfFileURL(url);
    struct stat info {};
    if (!path || ::lstat(path->constData(), &info) != 0)
        return fnfErr;
    displayName = displayNameOf(*path);
    return noErr;
}

OSStatus LSCopyDisplayNameForRef(const FSRef &ref, QString &displayName)
{
    QString path;
    if (const OSStatus error = FSRefMakePath(ref, path); error != noErr)
        return error;
    displayName = displayNameOf(QFile::encodeName(path));
    return noErr;
}

namespace platform {

bool hasPackageExtension(const QString &name)
{
    static const QSet<QString> extensions = {
        QStringLiteral("app"), QStringLiteral("bundle"), QStringLiteral("plugin"),
        QStringLiteral("kext"), QStringLiteral("appex"), QStringLiteral("xpc"), QStringLiteral("prefpane"),
        QStringLiteral("saver"), QStringLiteral("wdgt"), QStringLiteral("component"), QStringLiteral("mdimporter"),
        QStringLiteral("qlgenerator"), QStringLiteral("rtfd"), QStringLiteral("pkg"), QStringLiteral("mpkg"),
        QStringLiteral("docset"),
    };
    const qsizetype point = name.lastIndexOf(u'.');
    return point > 0 && extensions.contains(name.mid(point + 1).toLower());
}

} // namespace platform
