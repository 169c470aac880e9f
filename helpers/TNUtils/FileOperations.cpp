#include "helpers/TNUtils/FileOperations.h"

#include "helpers/TNCoreUtils/FileExistence.h"
#include "helpers/TNCoreUtils/ScriptExecution.h"
#include "helpers/TNCoreUtils/TextEditing.h"
#include "helpers/TNCoreUtils/ValueCopying.h"
#include "helpers/TNUtils/ExtendedAttributes.h"
#include "helpers/TNUtils/FileReferences.h"
#include "helpers/TNUtils/FinderInformation.h"
#include "helpers/TNUtils/PathsAndNames.h"
#include "helpers/TNUtils/RemovalAndTrash.h"
#include "platform/files/CanonicalPath.h"
#include "platform/files/CatalogInfo.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/FileManagerFailure.h"
#include "platform/files/ItemCopy.h"
#include "platform/files/ItemMoves.h"
#include "platform/foundation/PathStandardization.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/ObjectFormatting.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace TNUtils {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString folderOf(const QString &standardized)
{
    const qsizetype slash = standardized.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : standardized.left(slash);
}

QString lastComponentOf(const QString &standardized)
{
    return standardized.mid(standardized.lastIndexOf(u'/') + 1);
}

QString joined(const QString &folder, const QString &name)
{
    return folder == u"/" ? u'/' + name : folder + u'/' + name;
}

bool existsAsItself(const QString &path)
{
    struct stat status {};
    return ::lstat(encoded(path).constData(), &status) == 0;
}

// One name inside a folder, nothing more.
bool isOneName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

bool referenceOf(const QString &path, FSRef *ref)
{
    return QFPathGetFSRef(path, ref, false);
}

// The settable catalog information of the model, lock cleared.
bool settableInfoOf(const QString &modelPath, FSCatalogInfo *info)
{
    FSRef model;
    if (!referenceOf(modelPath, &model))
        return false;
    if (FSGetCatalogInfo(model, kFSCatInfoSettableInfo, info, nullptr, nullptr) != noErr)
        return false;
    info->nodeFlags &= ~kFSNodeLockedMask;
    return true;
}

QString fileTypeName(mode_t mode)
{
    if (S_ISREG(mode))
        return QStringLiteral("NSFileTypeRegular");
    if (S_ISDIR(mode))
        return QStringLiteral("NSFileTypeDirectory");
    if (S_ISLNK(mode))
        return QStringLiteral("NSFileTypeSymbolicLink");
    if (S_ISSOCK(mode))
        return QStringLiteral("NSFileTypeSocket");
    if (S_ISCHR(mode))
        return QStringLiteral("NSFileTypeCharacterSpecial");
    if (S_ISBLK(mode))
        return QStringLiteral("NSFileTypeBlockSpecial");
    return QStringLiteral("NSFileTypeUnknown");
}

bool sameItem(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the place is the item, or a folder the item lies in, by identity:
// however either is spelled (links, "..", case on a disk that ignores it).
// The item's folders are taken as the system resolves them.
bool isOrHolds(const QString &place, const QString &item)
{
    struct stat placeStatus {};
    struct stat itemStatus {};
    if (::lstat(encoded(place).constData(), &placeStatus) != 0 || ::lstat(encoded(item).constData(), &itemStatus) != 0)
        return false;
    if (sameItem(placeStatus, itemStatus))
        return true;
    if (!S_ISDIR(placeStatus.st_mode))
        return false;
    std::optional<QByteArray> folder = platform::canonicalPath(encoded(folderOf(item)), platform::FinalLink::Follow);
    if (!folder)
        return false;
    for (;;) {
        struct stat folderStatus {};
        if (::stat(folder->constData(), &folderStatus) == 0 && sameItem(folderStatus, placeStatus))
            return true;
        if (*folder == "/")
            return false;
        *folder = platform::parentOfPath(*folder);
    }
}

// The standardised path and its parents, from the path up to the stop folder
// (left out); empty when the path is the stop folder, nullopt when it does not
// lie below it. Both are standardised and compared component by component, and
// a place that is the stop folder itself (through a link, say) ends the walk
// as well.
std::optional<QStringList> foldersUpTo(const QString &path, const QString &stopPath)
{
    const QString stop = stringByStandardizingPath(stopPath);
    struct stat stopStatus {};
    const bool stopExists = !stop.isEmpty() && ::stat(encoded(stop).constData(), &stopStatus) == 0;
    QStringList walk;
    QString place = stringByStandardizingPath(path);
    for (;;) {
        if (tnIsEqualToPath(place, stop))
            return walk;
        struct stat placeStatus {};
        if (stopExists && ::stat(encoded(place).constData(), &placeStatus) == 0 && sameItem(placeStatus, stopStatus))
            return walk;
        walk.append(place);
        const std::optional<QString> parent = tnParentPathOfPath(place);
        if (!parent)
            return std::nullopt;
        place = *parent;
    }
}

// The File Manager's status for an errno value of a copy.
OSErr copyStatusOf(int error)
{
    return platform::osErrOfErrno(error);
}

} // namespace

std::optional<QVariantMap> tnFileAttributesOfPath(const QString &path)
{
    const QString standard = stringByStandardizingPath(path);
    struct stat status {};
    if (!standard.startsWith(u'/') || ::lstat(encoded(standard).constData(), &status) != 0)
        return std::nullopt;
    QVariantMap attributes{
        {NSFileType, fileTypeName(status.st_mode)},
        {NSFilePosixPermissions, int(status.st_mode & 07777)},
        {NSFileOwnerAccountID, uint(status.st_uid)},
        {NSFileGroupOwnerAccountID, uint(status.st_gid)},
    };
    FSRef ref;
    FSCatalogInfo info;
    if (referenceOf(standard, &ref) &&
        FSGetCatalogInfo(ref, kFSCatInfoNodeFlags | kFSCatInfoCreateDate | kFSCatInfoContentMod, &info, nullptr,
            nullptr) == noErr) {
        attributes.insert(NSFileModificationDate, platform::dateTimeOfUTCDateTime(info.contentModDate));
        attributes.insert(NSFileCreationDate, platform::dateTimeOfUTCDateTime(info.createDate));
        attributes.insert(NSFileImmutable, (info.nodeFlags & kFSNodeLockedMask) != 0);
    }
    return attributes;
}

bool tnChangeFileAttributes(const QString &path, const QVariantMap &attributes)
{
    const QString standard = stringByStandardizingPath(path);
    FSRef ref;
    if (!referenceOf(standard, &ref))
        return false;
    FSCatalogInfo info;
    if (FSGetCatalogInfo(ref, kFSCatInfoPermissions | kFSCatInfoNodeFlags, &info, nullptr, nullptr) != noErr)
        return false;
    FSCatalogInfoBitmap mask = 0;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        bool ok = true;
        if (key == NSFilePosixPermissions) {
            const int mode = value.toInt(&ok);
            info.permissions.mode = quint16((info.permissions.mode & ~07777) | (mode & 07777));
            mask |= kFSCatInfoPermissions;
        } else if (key == NSFileOwnerAccountID) {
            info.permissions.userID = value.toUInt(&ok);
            mask |= kFSCatInfoPermissions;
        } else if (key == NSFileGroupOwnerAccountID) {
            info.permissions.groupID = value.toUInt(&ok);
            mask |= kFSCatInfoPermissions;
        } else if (key == NSFileModificationDate || key == NSFileCreationDate) {
            const auto date = value.typeId() == QMetaType::QDateTime
                                  ? platform::utcDateTimeOfDateTime(value.toDateTime())
                                  : std::nullopt;
            if (!date)
                return false;
            if (key == NSFileModificationDate) {
                info.contentModDate = *date;
                mask |= kFSCatInfoContentMod;
            } else {
                info.createDate = *date;
                mask |= kFSCatInfoCreateDate;
            }
        } else if (key == NSFileImmutable) {
            if (value.toBool())
                info.nodeFlags |= kFSNodeLockedMask;
            else
                info.nodeFlags &= ~kFSNodeLockedMask;
            mask |= kFSCatInfoNodeFlags;
        } else if (key != NSFileType) {
            return false; // an attribute this platform does not keep
        }
        if (!ok)
            return false;
    }
    return mask == 0 || FSSetCatalogInfo(ref, mask, info) == noErr;
}

bool tnMoveToFolder2(const QString &path, const QString &folder)
{
    const QString item = stringByStandardizingPath(path);
    const QString destination = stringByStandardizingPath(folder);
    if (!TNCoreUtils::QFCPathExistsTraverseLink(item, false) || !TNCoreUtils::QFCPathExists(destination))
        return false;
    if (item == u"/")
        return false;
    const QString target = joined(destination, lastComponentOf(item));
    if (existsAsItself(target))
        return false;
    const int error = platform::renameNoReplace(encoded(item), encoded(target));
    if (error == 0)
        return true;
    if (error != EXDEV)
        return false;
    // Another volume: a whole copy first, then the original goes. When the
    // original cannot go, the copy is taken back only while the original is
    // surely whole; a folder the removal has begun on keeps its copy, which
    // may be all there is of some of its items.
    if (platform::copyItem(encoded(item), encoded(target)) != 0)
        return false;
    if (tnRemoveFile(item) || !existsAsItself(item))
        return true;
    // A file that cannot go is still whole; a folder may have lost part of
    // what it held.
    struct stat status {};
    if (::lstat(encoded(item).constData(), &status) == 0 && !S_ISDIR(status.st_mode))
        tnRemoveFile(target);
    return false;
}

std::optional<QString> tnCopyToPath(const QString &path, const QString &destination)
{
    TNFileManagerHandler handler;
    const QString from = stringByStandardizingPath(path);
    const QString to = stringByStandardizingPath(destination);
    bool copied = false;
    if (!from.startsWith(u'/') || !to.startsWith(u'/')) {
        handler.fileManagerShouldProceedAfterError(QVariantMap{
            {QStringLiteral("Error"), QStringLiteral("Could not copy “%1”: the paths are not absolute.").arg(path)},
            {QStringLiteral("Path"), path},
        });
    } else {
        QString reason;
        copied = platform::copyItem(encoded(from), encoded(to), &reason) == 0;
        if (!copied && !reason.isEmpty()) {
            handler.fileManagerShouldProceedAfterError(QVariantMap{
                {QStringLiteral("Error"), reason},
                {QStringLiteral("Path"), from},
                {QStringLiteral("ToPath"), to},
            });
        }
    }
    std::optional<QString> reason;
    if (handler.errorInfo()) {
        reason = handler.errorInfo()->value(QStringLiteral("Error")).toString();
        NSLog("%s errorInfo: %s", "-[NSString(TNUtils) tnCopyToPath:]",
            qUtf8Printable(platform::description(QVariant(*handler.errorInfo()))));
    }
    if (!copied && !reason)
        reason = QStringLiteral("Could not copy file item.");
    return reason;
}

std::optional<QString> tnCopyToFolder(const QString &path, const QString &folder)
{
    const auto failure = [](OSErr status) {
        return std::optional<QString>(QStringLiteral("Copy: Error-code = %1").arg(status));
    };
    const QString item = stringByStandardizingPath(path);
    const QString destination = stringByStandardizingPath(folder);
    if (!item.startsWith(u'/') || !destination.startsWith(u'/') || item == u"/")
        return failure(paramErr);
    if (!existsAsItself(item))
        return failure(fnfErr);
    const QString target = joined(destination, lastComponentOf(item));
    // The item itself at the target: replacing it would destroy what is
    // copied, so the copy is refused.
    if (tnIsEqualToPath(target, item))
        return failure(dupFNErr);
    // The item itself under another spelling, or a folder that holds it
    // (copying "X/Project/Project" into "X" meets its own parent): replacing
    // it would delete the item and everything beside it.
    if (isOrHolds(target, item))
        return failure(dupFNErr);
    // A copy into the item's own folders (inside itself) never ends well.
    if (tnIsChildOf(destination, item) || tnIsEqualToPath(destination, item) || isOrHolds(item, destination))
        return failure(paramErr);

    if (!existsAsItself(target)) {
        const int error = platform::copyItem(encoded(item), encoded(target));
        return error == 0 ? std::nullopt : failure(copyStatusOf(error));
    }
    // Replacing: the copy is made whole under a free name beside the old
    // item, exchanged with it in one step, and only then is the old item
    // removed. A failure before the exchange leaves the old item as it was.
    // A short name of its own, so that an item whose name is as long as the
    // file system allows can be replaced too.
    const std::optional<QString> temporary = tnUniquePathOfPath(joined(destination, QStringLiteral(".copy")));
    if (!temporary)
        return failure(ioErr);
    if (const int error = platform::copyItem(encoded(item), encoded(*temporary)); error != 0)
        return failure(copyStatusOf(error));
    if (const int error = platform::exchangeItems(encoded(*temporary), encoded(target)); error != 0) {
        tnRemoveFile(*temporary);
        return failure(copyStatusOf(error));
    }
    if (!tnRemoveFile(*temporary))
        return failure(ioErr);
    return std::nullopt;
}

bool tnRenameToNameOf(const QString &path, const QString &otherPath)
{
    FSRef other;
    FSRef item;
    if (!referenceOf(otherPath, &other) || !referenceOf(path, &item))
        return false;
    HFSUniStr255 name;
    FSCatalogInfo info;
    if (FSGetCatalogInfo(other, kFSCatInfoTextEncoding, &info, &name, nullptr) != noErr)
        return false;
    return FSRenameUnicode(item, name.length, name.unicode, info.textEncodingHint, nullptr) == noErr;
}

std::optional<QString> tnRenameTo(const QString &path, const QString &newName, bool keepExtension)
{
    if (!isOneName(newName))
        return std::nullopt;
    const QString item = stringByStandardizingPath(path);
    if (!item.startsWith(u'/') || item == u"/" || !existsAsItself(item))
        return std::nullopt;
    const QString folder = folderOf(item);
    const QString oldName = lastComponentOf(item);
    QString name = newName;
    if (keepExtension) {
        const qsizetype point = oldName.lastIndexOf(u'.');
        if (point > 0 && point < oldName.size() - 1)
            name += oldName.mid(point);
    }
    if (name.size() > 255 || encoded(name).size() > 255)
        return std::nullopt;
    const QString target = joined(folder, name);
    if (name == oldName)
        return stringByAbbreviatingWithTildeInPath(target);

    if (name.compare(oldName, Qt::CaseInsensitive) == 0) {
        // A change of case alone: where the file system ignores case the
        // target is the item itself, so it goes through a free name first.
        const std::optional<QString> temporary = tnUniquePathOfPath(target);
        if (!temporary)
            return std::nullopt;
        if (*temporary != target) {
            if (tnIsEqualToPath(target, item) || existsAsItself(target)) {
                // Either the same item (case ignored) or another one.
                struct stat a {}, b {};
                if (::lstat(encoded(item).constData(), &a) != 0 || ::lstat(encoded(target).constData(), &b) != 0 ||
                    !sameItem(a, b))
                    return std::nullopt;
            }
            if (platform::renameNoReplace(encoded(item), encoded(*temporary)) != 0)
                return std::nullopt;
            if (platform::renameNoReplace(encoded(*temporary), encoded(target)) != 0)
                return std::nullopt;
            return stringByAbbreviatingWithTildeInPath(target);
        }
    }
    if (platform::renameNoReplace(encoded(item), encoded(target)) != 0)
        return std::nullopt;
    return stringByAbbreviatingWithTildeInPath(target);
}

bool tnCreateFolder(const QString &path)
{
    if (!path.startsWith(u'/') && !path.startsWith(u'~'))
        return false;
    const QString standard = stringByStandardizingPath(path);
    if (!standard.startsWith(u'/'))
        return false;
    bool isDirectory = false;
    if (TNCoreUtils::QFCPathExistsIsDirectory(standard, &isDirectory))
        return isDirectory;
    const std::optional<QString> parent = tnParentPathOfPath(standard);
    if (parent && !tnCreateFolder(*parent))
        return false;
    if (::mkdir(encoded(standard).constData(), 0777) == 0)
        return true;
    // Made by someone else meanwhile is as good.
    return errno == EEXIST && TNCoreUtils::QFCPathExistsIsDirectory(standard, &isDirectory) && isDirectory;
}

std::optional<QString> tnCreateUniqueFolder(const QString &path)
{
    const QString standard = stringByStandardizingPath(path);
    if (!standard.startsWith(u'/') || standard == u"/")
        return std::nullopt;
    const QString parent = folderOf(standard);
    if (::access(encoded(parent).constData(), W_OK | X_OK) != 0)
        return std::nullopt;
    const QString name = lastComponentOf(standard);
    // Only an existing item moves on to the next number; any other failure
    // (no room, a name too long, a parent gone) would fail for every
    // number, so it ends the attempts.
    constexpr int kMostVariants = 100000;
    for (int i = 0; i <= kMostVariants; ++i) {
        const QString candidate = i == 0 ? standard : joined(parent, QStringLiteral("%1-%2").arg(name).arg(i));
        if (::mkdir(encoded(candidate).constData(), 0777) == 0)
            return candidate;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

namespace {

template<typename Make>
bool createFolderLikeModel(const QString &path, const QString &modelPath, int depth, const Make &make)
{
    const QString standard = stringByStandardizingPath(path);
    const QString model = stringByStandardizingPath(modelPath);
    if (!standard.startsWith(u'/') || !model.startsWith(u'/') || depth > 4096)
        return false;
    // Only a folder is as good as one made; a file in its place is not.
    bool isDirectory = false;
    if (TNCoreUtils::QFCPathExistsIsDirectory(standard, &isDirectory))
        return isDirectory;
    const std::optional<QString> parent = tnParentPathOfPath(standard);
    const std::optional<QString> modelParent = tnParentPathOfPath(model);
    if (!parent || !modelParent)
        return false;
    if (!createFolderLikeModel(*parent, *modelParent, depth + 1, make))
        return false;
    return make(standard, model);
}

} // namespace

bool tnCreateFolderWithAttributes(const QString &path, const QStringList &keys, const QString &modelPath)
{
    return createFolderLikeModel(path, modelPath, 0, [&keys](const QString &folder, const QString &model) {
        const std::optional<QVariantMap> modelAttributes = tnFileAttributesOfPath(model);
        if (!modelAttributes || modelAttributes->isEmpty())
            return false;
        const QVariantMap attributes = TNCoreUtils::tnDictionaryWithDictionary(QVariant(*modelAttributes), keys);
        if (::mkdir(encoded(folder).constData(), 0700) != 0)
            return false;
        // Made private, then given the model's values; without a mode of
        // the model's the folder gets the usual one.
        QVariantMap withMode = attributes;
        if (!withMode.contains(NSFilePosixPermissions)) {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            withMode.insert(NSFilePosixPermissions, int(0777 & ~mask));
        }
        if (tnChangeFileAttributes(folder, withMode))
            return true;
        ::rmdir(encoded(folder).constData()); // not left half made
        return false;
    });
}

bool tnCreateFolderWithAttributesFrom(const QString &path, const QString &modelPath)
{
    return createFolderLikeModel(path, modelPath, 0, [](const QString &folder, const QString &model) {
        FSCatalogInfo info;
        FSRef parent;
        if (!settableInfoOf(model, &info) || !referenceOf(folderOf(folder), &parent))
            return false;
        if (::mkdir(encoded(folder).constData(), 0700) != 0)
            return false;
        FSRef made;
        if (referenceOf(folder, &made) && FSSetCatalogInfo(made, kFSCatInfoSettableInfo, info) == noErr)
            return true;
        ::rmdir(encoded(folder).constData()); // not left half made
        return false;
    });
}

bool tnCreateAliasFileWithContent(const QString &path, const QByteArray &aliasData)
{
    const QString standard = stringByStandardizingPath(path);
    if (!standard.startsWith(u'/'))
        return false;
    const int fd = ::open(encoded(standard).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 || ::close(fd) != 0)
        return false;
    if (!tnSetExtendedAttributeData(standard, aliasData, QStringLiteral("com.apple.ResourceFork")))
        return false;
    return tnSetFinderFlagsOfPath(standard, kIsAlias, kIsAlias);
}

bool tnExchangeFileWith(const QString &path, const QString &otherPath)
{
    FSRef first;
    FSRef second;
    if (!referenceOf(path, &first) || !referenceOf(otherPath, &second))
        return false;
    return FSExchangeObjects(first, second) == noErr;
}

bool tnPathSetNotWritable(const QString &path, bool notWritable, bool locked)
{
    FSCatalogInfoBitmap mask = 0;
    if (notWritable)
        mask |= kFSCatInfoPermissions;
    if (locked)
        mask |= kFSCatInfoNodeFlags;
    FSRef ref;
    if (!referenceOf(path, &ref))
        return false;
    FSCatalogInfo info;
    if (FSGetCatalogInfo(ref, mask, &info, nullptr, nullptr) != noErr)
        return false;
    if (mask == 0)
        return true;
    if (notWritable)
        info.permissions.mode &= ~quint16(S_IWUSR);
    if (locked)
        info.nodeFlags |= kFSNodeLockedMask;
    return FSSetCatalogInfo(ref, mask, info) == noErr;
}

bool tnSetFileModificationDate(const QString &path, const std::optional<QDateTime> &modificationDate,
    const std::optional<QDateTime> &creationDate)
{
    FSRef ref;
    if (!referenceOf(path, &ref))
        return false;
    FSCatalogInfo info;
    FSCatalogInfoBitmap mask = 0;
    if (modificationDate) {
        if (!tnUTCDateTime(*modificationDate, &info.contentModDate))
            return false;
        mask |= kFSCatInfoContentMod;
    }
    if (creationDate) {
        if (!tnUTCDateTime(*creationDate, &info.createDate))
            return false;
        mask |= kFSCatInfoCreateDate;
    }
    return mask == 0 || FSSetCatalogInfo(ref, mask, info) == noErr;
}

std::optional<QDateTime> tnModificationDateOfPath(const QString &path)
{
    const std::optional<QVariantMap> attributes = tnFileAttributesOfPath(path);
    if (!attributes || !attributes->contains(NSFileModificationDate))
        return std::nullopt;
    return attributes->value(NSFileModificationDate).toDateTime();
}

bool tnUTCDateTime(const QDateTime &date, UTCDateTime *utcDateTime)
{
    if (!utcDateTime || !date.isValid())
        return false;
    const std::optional<UTCDateTime> converted = platform::utcDateTimeOfDateTime(date);
    if (!converted)
        return false;
    *utcDateTime = *converted;
    return true;
}

std::optional<QDateTime> tnDateWithUTCDateTime(const UTCDateTime &utcDateTime)
{
    const QDateTime date = platform::dateTimeOfUTCDateTime(utcDateTime);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool tnSetFileAttributesFrom(const QString &path, const QString &modelPath)
{
    FSCatalogInfo info;
    FSRef ref;
    if (!settableInfoOf(modelPath, &info) || !referenceOf(path, &ref))
        return false;
    return FSSetCatalogInfo(ref, kFSCatInfoSettableInfo, info) == noErr;
}

bool tnSetFileAttributes(const QString &path, const QStringList &keys, const QString &modelPath)
{
    const std::optional<QVariantMap> model = tnFileAttributesOfPath(modelPath);
    if (!model)
        return false;
    return tnChangeFileAttributes(path, TNCoreUtils::tnDictionaryWithDictionary(QVariant(*model), keys));
}

bool tnSetFileAttributesRecurseUntilBeforeDstPath(const QString &path, const QStringList &keys,
    const QString &modelPath, const QString &stopPath)
{
    // The receiver and the folders above it, up to the stop folder, each with
    // the model's folder at the same height. Nothing is changed unless the
    // whole walk is known first: a receiver outside the stop folder would
    // otherwise climb to the root changing every folder on the way.
    const std::optional<QStringList> receivers = foldersUpTo(path, stopPath);
    if (!receivers)
        return false;
    QStringList models{stringByStandardizingPath(modelPath)};
    while (models.size() < receivers->size()) {
        const std::optional<QString> parent = tnParentPathOfPath(models.last());
        if (!parent)
            return false;
        models.append(*parent);
    }
    for (qsizetype i = 0; i < receivers->size(); ++i) {
        if (!tnSetFileAttributes(receivers->at(i), keys, models.at(i)))
            return false;
    }
    return true;
}

bool tnSetExtendedFileAttributesFrom(const QString &path, const QString &modelPath, const QSet<QString> *skipKeys)
{
    // Attributes follow a final link; a missing item has none to give or take.
    if (!TNCoreUtils::QFCPathExists(modelPath) || !TNCoreUtils::QFCPathExists(path))
        return false;
    const std::optional<QStringList> keys = tnExtendedAttributesKeys(modelPath);
    if (!keys)
        return false;
    const QByteArray model = encoded(modelPath);
    bool all = true;
    for (const QString &key : *keys) {
        if (skipKeys && skipKeys->contains(key))
            continue;
        // A value that cannot be read (no permission, or gone since the
        // names were listed) is not copied: the receiver keeps its own, and
        // the copy is not whole. A zero-length value is a value too.
        QByteArray data;
        if (platform::readExtendedAttribute(model, platform::FinalLink::Follow, key.toUtf8(), data) != 0
            || !tnSetExtendedAttributeData(path, data, key))
            all = false;
    }
    return all;
}

} // namespace TNUtils
