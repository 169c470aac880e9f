/*
 * Reads and writes the catalog fields of one item, translating between File Manager structures and
 * what Linux keeps. Most fields come from a single statx call; Finder information, the resource
 * fork's size and the dates Linux cannot set come from extended attributes, and the lock is the
 * inode's immutable flag. readCatalogInfo fills in the fields asked for. writeCatalogInfo unlocks
 * the item if asked, applies the changes, then locks it, and puts a removed lock back when a
 * change fails. Dates pass through utcDateTimeOfTimespec and timespecOfUTCDateTime, which convert
 * between the 1970 and 1904 epochs.
 */
#include "platform/files/CatalogInfo.h"

#include "platform/files/CanonicalPath.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/FileManagerFailure.h"
#include "platform/files/ReferenceTable.h"
#include "platform/files/Volumes.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr qint64 kSeconds1904To1970 = 2082844800;
constexpr qint64 kNanosecondsPerSecond = 1'000'000'000;
constexpr char kCreationDateName[] = "CreationDate";
constexpr char kBackupDateName[] = "BackupDate";

// The fields that need statx in readCatalogInfo. A field computed there from the status must be
// listed here, or it would be read from a zeroed structure.
constexpr FSCatalogInfoBitmap kStatFields = kFSCatInfoNodeFlags | kFSCatInfoNodeID | kFSCatInfoCreateDate
    | kFSCatInfoContentMod | kFSCatInfoAttrMod | kFSCatInfoAccessDate | kFSCatInfoPermissions
    | kFSCatInfoDataSizes | kFSCatInfoUserAccess | kFSCatInfoValence;

// userAccess bits, as the File Manager reports what the caller may do.
constexpr quint8 kUserNoSeeFolder = 0x01;
constexpr quint8 kUserNoSeeFiles = 0x02;
constexpr quint8 kUserNoMakeChanges = 0x04;
constexpr quint8 kUserNotOwner = 0x80;

timespec timespecOf(const statx_timestamp &stamp)
{
    return {stamp.tv_sec, long(stamp.tv_nsec)};
}

bool isEarlier(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// A time past the 48-bit range of seconds takes the same fallback.
UTCDateTime catalogDate(const timespec &time)
{
    // A file time before 1904 is shown as 1904 rather than failing the read.
    return utcDateTimeOfTimespec(time).value_or(UTCDateTime {});
}

// Dates kept in attributes are "SECONDS.NANOSECONDS" since 1970, in text, so
// that a person reading the attribute understands it.
QByteArray keptDateText(const UTCDateTime &date)
{
    // The nanoseconds always count forward from the seconds, also before 1970: half a second
    // before 1970 is kept as "-1.500000000", not "-0.5".
    const timespec time = timespecOfUTCDateTime(date);
    return QByteArray::number(qint64(time.tv_sec)) + '.' + QByteArray::number(qint64(time.tv_nsec)).rightJustified(9, '0');
}

std::optional<UTCDateTime> keptDate(const QByteArray &path, const char *name)
{
    QByteArray text;
    if (readPrivateAttribute(path, FinalLink::DoNotFollow, name, text) != 0)
        return std::nullopt;
    const qsizetype point = text.indexOf('.');
    // Exactly nine digits must follow the point, because they are read as a whole number of
    // nanoseconds: "5.2" would otherwise mean 2 ns. Text that does not fit counts as no kept date,
    // and the caller falls back.
    if (point <= 0 || text.size() - point - 1 != 9)
        return std::nullopt;
    bool secondsOk = false;
    bool nanosecondsOk = false;
    const qint64 seconds = text.left(point).toLongLong(&secondsOk);
    const qint64 nanoseconds = text.mid(point + 1).toLongLong(&nanosecondsOk);
    if (!secondsOk || !nanosecondsOk || nanoseconds < 0 || nanoseconds >= kNanosecondsPerSecond)
        return std::nullopt;
    return utcDateTimeOfTimespec({seconds, long(nanoseconds)});
}

// The creation date as the file system alone gives it.
UTCDateTime naturalCreationDate(const struct statx &info)
{
    // The mask tells whether the file system supplied a birth time. If not, the earlier of
    // modification and status change is used: the modification time can be set back, and is then
    // the older of the two.
    if (info.stx_mask & STATX_BTIME)
        return catalogDate(timespecOf(info.stx_btime));
    const timespec modified = timespecOf(info.stx_mtime);
    const timespec changed = timespecOf(info.stx_ctime);
    return catalogDate(isEarlier(modified, changed) ? modified : changed);
}

bool takesInodeFlags(const struct statx &info)
{
    // Both users of inodeFlags check this first, so that devices and pipes, where opening can have
    // effects of its own, are not opened just to look at a flag.
    return S_ISREG(info.stx_mode) || S_ISDIR(info.stx_mode);
}

// The item's inode flags (FS_IOC_GETFLAGS): 0 with the flags, or an errno value.
int inodeFlags(const QByteArray &path, int &fd, long &flags)
{
    // On success the descriptor stays open and belongs to the caller, so that setImmutable changes
    // the flags of the very object it read them from. On failure there is nothing to close and fd
    // is -1.
    fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        // Saved before close, which may change errno.
        const int error = errno;
        ::close(fd);
        fd = -1;
        return error;
    }
    return 0;
}

bool isImmutable(const QByteArray &path, const struct statx &info)
{
    if (!takesInodeFlags(info))
        return false;
    // When the file system reports this bit through statx, the answer needs no open and so no read
    // permission. Only otherwise are the inode flags read.
    if (info.stx_attributes_mask & STATX_ATTR_IMMUTABLE)
        return info.stx_attributes & STATX_ATTR_IMMUTABLE;
    int fd = -1;
    long flags = 0;
    // An item whose flags cannot be read is taken as unlocked.
    if (inodeFlags(path, fd, flags) != 0)
        return false;
    ::close(fd);
    return flags & FS_IMMUTABLE_FL;
}

OSErr setImmutable(const QByteArray &path, const struct statx &info, bool locked)
{
    if (!takesInodeFlags(info))
        return failWith(errFSOperationNotSupported, QStringLiteral("Only files and folders can be locked"));
    int fd = -1;
    long flags = 0;
    const int error = inodeFlags(path, fd, flags);
    // These values mean that the file system does not know the request, as opposed to a failure
    // with this particular item.
    if (error == ENOTTY || error == ENOTSUP || error == EINVAL)
        return failWith(errFSOperationNotSupported, QStringLiteral("This file system cannot lock items"));
    if (error != 0)
        return failWithErrno(error, QStringLiteral("Cannot open the item to lock or unlock it"));
    // The ioctl replaces the whole set of flags, so the others are carried over from the read. If
    // the item is already in the wanted state the call is left out, and no privilege is needed.
    const long wanted = locked ? (flags | FS_IMMUTABLE_FL) : (flags & ~long(FS_IMMUTABLE_FL));
    int result = 0;
    if (wanted != flags && ::ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0)
        result = errno;
    ::close(fd);
    if (result == EPERM)
        return failWith(permErr, QStringLiteral("Locking and unlocking items takes the right to set the immutable attribute"
                                                " (CAP_LINUX_IMMUTABLE), which this process does not have"));
    if (result == ENOTTY || result == ENOTSUP || result == EINVAL)
        return failWith(errFSOperationNotSupported, QStringLiteral("This file system cannot lock items"));
    if (result != 0)
        return failWithErrno(result, QStringLiteral("Cannot lock or unlock the item"));
    return noErr;
}

std::optional<quint32> entryCount(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Once fdopendir succeeds the stream owns the descriptor and closedir closes it; only after a
    // failure is it closed by hand.
    DIR *folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return std::nullopt;
    }
    quint32 count = 0;
    while (const dirent *entry = ::readdir(folder)) {
        // "." and ".." are left out, so an empty folder counts 0, and the count stops at its
        // maximum instead of wrapping.
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 && count < UINT32_MAX)
            ++count;
    }
    ::closedir(folder);
    return count;
}

quint8 userAccessOf(const QByteArray &path, const struct statx &info)
{
    quint8 access = 0;
    if (info.stx_uid != ::geteuid())
        access |= kUserNotOwner;
    // AT_EACCESS tests with the effective user and group, matching the geteuid comparison above;
    // plain access rules would use the real ones.
    if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        access |= kUserNoMakeChanges;
    if (S_ISDIR(info.stx_mode) && ::faccessat(AT_FDCWD, path.constData(), R_OK, AT_EACCESS) != 0)
        access |= kUserNoSeeFolder | kUserNoSeeFiles;
    return access;
}

QByteArray storedFinderInfo(const QByteArray &path)
{
    QByteArray info;
    if (readExtendedAttribute(path, FinalLink::DoNotFollow, kFinderInfoAttributeName, info) != 0)
        info.clear();
    // The result has the full attribute size whether the attribute is missing, short or too long,
    // so callers can copy either half without checking.
    info = info.left(kFinderInfoAttributeSize);
    info.resize(kFinderInfoAttributeSize, '\0');
    return info;
}

OSErr writeFinderInfo(const QByteArray &path, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo &info)
{
    // Both halves share one attribute: bytes 0 to 15 are finderInfo and 16 to 31 extFinderInfo.
    // Starting from the stored bytes keeps the half that was not asked for.
    QByteArray stored = storedFinderInfo(path);
    if (whichInfo & kFSCatInfoFinderInfo)
        std::memcpy(stored.data(), info.finderInfo, 16);
    if (whichInfo & kFSCatInfoFinderXInfo)
        std::memcpy(stored.data() + 16, info.extFinderInfo, 16);
    const bool allZero = std::all_of(stored.cbegin(), stored.cend(), [](char c) { return c == 0; });
    const int error = allZero ? removeExtendedAttribute(path, FinalLink::DoNotFollow, kFinderInfoAttributeName)
                              : writeExtendedAttribute(path, FinalLink::DoNotFollow, kFinderInfoAttributeName, stored);
    // With nothing to keep, a missing attribute or a file system without attributes is already the
    // wanted state. When there are bytes to write, the same errors are reported.
    if (error != 0 && !(allZero && (error == ENODATA || error == ENOTSUP)))
        return failWithErrno(error, QStringLiteral("Cannot keep the Finder information"));
    return noErr;
}

// Keeps a date Linux cannot set in this platform's attribute; a date equal
// to what the file system gives by itself needs none.
OSErr keepDate(const QByteArray &path, const char *name, const UTCDateTime &date, const UTCDateTime &natural)
{
    if (date == natural) {
        const int error = removePrivateAttribute(path, FinalLink::DoNotFollow, name);
        // ENOTSUP and EPERM are passed over here because they are the errors the write below takes
        // to mean that the item holds no such attribute.
        if (error != 0 && error != ENODATA && error != ENOTSUP && error != EPERM)
            return failWithErrno(error, QStringLiteral("Cannot update the kept date"));
        return noErr;
    }
    const int error = writePrivateAttribute(path, FinalLink::DoNotFollow, name, keptDateText(date));
    if (error == ENOTSUP || error == EPERM)
        return failWith(errFSOperationNotSupported,
            QStringLiteral("Linux cannot set this date, and the item takes no attribute to keep it"));
    if (error != 0)
        return failWithErrno(error, QStringLiteral("Cannot keep the date"));
    return noErr;
}

OSErr writePermissions(const QByteArray &path, const struct statx &current, const FSPermissionInfo &permissions)
{
    // readCatalogInfo returns the mode with its file type bits, so these are masked off before
    // comparing and setting.
    const mode_t mode = permissions.mode & 07777;
    // Mode and ownership are touched only when they differ, so writing back what was read succeeds
    // even for a caller who may not change them, and for a symbolic link.
    if ((current.stx_mode & 07777) != mode) {
        // fchmodat with no flags follows links, and would change the target's permissions instead.
        if (S_ISLNK(current.stx_mode))
            return failWith(errFSOperationNotSupported, QStringLiteral("Linux keeps no permissions of a symbolic link"));
        if (::fchmodat(AT_FDCWD, path.constData(), mode, 0) != 0)
            return failWithErrno(errno, QStringLiteral("Cannot change the permissions"));
    }
    if (current.stx_uid != permissions.userID || current.stx_gid != permissions.groupID) {
        if (::fchownat(AT_FDCWD, path.constData(), permissions.userID, permissions.groupID, AT_SYMLINK_NOFOLLOW) != 0)
            return failWithErrno(errno, QStringLiteral("Cannot change the owner or group"));
    }
    return noErr;
}

OSErr writeDates(const QByteArray &path, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo &info)
{
    if (!(whichInfo & (kFSCatInfoContentMod | kFSCatInfoAccessDate)))
        return noErr;
    // The first entry is the access time, the second the modification time. UTIME_OMIT leaves a
    // date that was not asked for as it is.
    timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (whichInfo & kFSCatInfoAccessDate)
        times[0] = timespecOfUTCDateTime(info.accessDate);
    if (whichInfo & kFSCatInfoContentMod)
        times[1] = timespecOfUTCDateTime(info.contentModDate);
    if (::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return failWithErrno(errno, QStringLiteral("Cannot set the dates"));
    return noErr;
}

int statItem(const QByteArray &path, struct statx &info)
{
    // A birth time is requested but may not come; stx_mask says whether it did.
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    return ::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &info) == 0 ? 0 : errno;
}

} // namespace

std::optional<UTCDateTime> utcDateTimeOfTimespec(const timespec &time)
{
    if (time.tv_nsec < 0 || time.tv_nsec >= kNanosecondsPerSecond)
        return std::nullopt;
    qint64 seconds = qint64(time.tv_sec);
    // The range is checked before the epoch is shifted, so the addition cannot overflow. The upper
    // limit is the largest 48-bit count, less the shift to follow.
    if (seconds < -kSeconds1904To1970 || seconds > (qint64(1) << 48) - 1 - kSeconds1904To1970)
        return std::nullopt;
    seconds += kSeconds1904To1970;
    // The fraction counts 1/65536 seconds, rounded to the nearest.
    qint64 fraction = (qint64(time.tv_nsec) * 65536 + kNanosecondsPerSecond / 2) / kNanosecondsPerSecond;
    // Rounding can reach a whole second: 999 999 999 ns gives 65536, which does not fit in 16 bits
    // and is carried into the seconds. The carry can pass the limit, hence the second check.
    if (fraction == 65536) {
        fraction = 0;
        if (++seconds > (qint64(1) << 48) - 1)
            return std::nullopt;
    }
    UTCDateTime date;
    // The 48 bits are split 16 and 32: the start of 1970, 2082844800 seconds, has a high part of
    // 0, and 2^32 seconds would be high 1, low 0.
    date.highSeconds = quint16(seconds >> 32);
    date.lowSeconds = quint32(seconds & 0xFFFFFFFF);
    date.fraction = quint16(fraction);
    return date;
}

timespec timespecOfUTCDateTime(const UTCDateTime &date)
{
    const qint64 seconds = ((qint64(date.highSeconds) << 32) | date.lowSeconds) - kSeconds1904To1970;
    // Rounding to the nearest in both directions returns the same fraction: 1 becomes 15259 ns and
    // converts back to 1. A kept date therefore compares equal to the date it was made from.
    const qint64 nanoseconds = (qint64(date.fraction) * kNanosecondsPerSecond + 32768) / 65536;
    return {time_t(seconds), long(nanoseconds)};
}

std::optional<UTCDateTime> utcDateTimeOfDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return std::nullopt;
    const qint64 milliseconds = dateTime.toMSecsSinceEpoch();
    // Seconds are rounded down, not toward zero, because a timespec needs non-negative
    // nanoseconds: -1500 ms becomes -2 s and 500 000 000 ns.
    const qint64 seconds = milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
    return utcDateTimeOfTimespec({time_t(seconds), long((milliseconds - seconds * 1000) * 1'000'000)});
}

QDateTime dateTimeOfUTCDateTime(const UTCDateTime &date)
{
    const timespec time = timespecOfUTCDateTime(date);
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000, Qt::UTC);
}

quint16 finderFlagsOf(const FSCatalogInfo &info)
{
    // The flags are bytes 8 and 9 of the Finder information, big-endian whatever the host's byte
    // order.
    return qFromBigEndian<quint16>(info.finderInfo + 8);
}

void setFinderFlags(FSCatalogInfo &info, quint16 flags)
{
    // This changes the structure only; the item gets the flags when it is written with
    // kFSCatInfoFinderInfo.
    qToBigEndian(flags, info.finderInfo + 8);
}

OSErr readCatalogInfo(const QByteArray &path, FSCatalogInfoBitmap whichInfo, FSCatalogInfo &info)
{
    struct statx status {};
    // When no field needs it the call is skipped and status stays zero, so isFolder is then false
    // and must not be relied on. An error later in the function leaves the fields before it
    // already filled.
    if (whichInfo & kStatFields) {
        if (const int error = statItem(path, status); error != 0)
            return failWithErrno(error, QStringLiteral("Cannot read the item's information"));
    }
    const bool isFolder = S_ISDIR(status.stx_mode);
    if (whichInfo & kFSCatInfoTextEncoding)
        info.textEncodingHint = kTextEncodingUTF8;
    if (whichInfo & kFSCatInfoNodeFlags)
        info.nodeFlags = quint16((isFolder ? kFSNodeIsDirectoryMask : 0) | (isImmutable(path, status) ? kFSNodeLockedMask : 0));
    if (whichInfo & kFSCatInfoVolume) {
        const std::optional<MountedVolume> volume = volumeOfItem(path, FinalLink::DoNotFollow);
        if (!volume)
            return failWith(nsvErr, QStringLiteral("The item's volume is not in the mount table"));
        info.volume = volume->refNum;
    }
    if (whichInfo & kFSCatInfoParentDirID) {
        struct stat parent {};
        // A parent that cannot be examined gives 0 instead of failing the read. Inode numbers are
        // cut to the 32 bits of the field, here and for nodeID.
        info.parentDirID = ::stat(parentOfPath(path).constData(), &parent) == 0 ? quint32(parent.st_ino) : 0;
    }
    if (whichInfo & kFSCatInfoNodeID)
        info.nodeID = quint32(status.stx_ino);
    if (whichInfo & kFSCatInfoCreateDate)
        info.createDate = keptDate(path, kCreationDateName).value_or(naturalCreationDate(status));
    if (whichInfo & kFSCatInfoContentMod)
        info.contentModDate = catalogDate(timespecOf(status.stx_mtime));
    if (whichInfo & kFSCatInfoAttrMod)
        info.attributeModDate = catalogDate(timespecOf(status.stx_ctime));
    if (whichInfo & kFSCatInfoAccessDate)
        info.accessDate = catalogDate(timespecOf(status.stx_atime));
    if (whichInfo & kFSCatInfoBackupDate)
        info.backupDate = keptDate(path, kBackupDateName).value_or(UTCDateTime {});
    // Asking for either field fills in owner, group and mode as well; userAccess is worked out
    // only when asked for and is otherwise 0.
    if (whichInfo & (kFSCatInfoPermissions | kFSCatInfoUserAccess)) {
        info.permissions.userID = status.stx_uid;
        info.permissions.groupID = status.stx_gid;
        info.permissions.mode = status.stx_mode;
        info.permissions.userAccess = (whichInfo & kFSCatInfoUserAccess) ? userAccessOf(path, status) : 0;
    }
    if (whichInfo & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
        const QByteArray stored = storedFinderInfo(path);
        if (whichInfo & kFSCatInfoFinderInfo)
            std::memcpy(info.finderInfo, stored.constData(), 16);
        if (whichInfo & kFSCatInfoFinderXInfo)
            std::memcpy(info.extFinderInfo, stored.constData() + 16, 16);
    }
    if (whichInfo & kFSCatInfoValence) {
        info.valence = 0;
        if (isFolder) {
            const std::optional<quint32> count = entryCount(path);
            if (!count)
                return failWithErrno(errno, QStringLiteral("Cannot read the folder"));
            info.valence = *count;
        }
    }
    if (whichInfo & kFSCatInfoDataSizes) {
        info.dataLogicalSize = S_ISREG(status.stx_mode) ? status.stx_size : 0;
        // stx_blocks counts units of 512 bytes whatever the file system's block size. A sparse
        // file can have a physical size below its logical one.
        info.dataPhysicalSize = S_ISREG(status.stx_mode) ? quint64(status.stx_blocks) * 512 : 0;
    }
    if (whichInfo & kFSCatInfoRsrcSizes) {
        QByteArray fork;
        // An attribute that is missing or cannot be read counts as a fork of size 0.
        const quint64 size = readExtendedAttribute(path, FinalLink::DoNotFollow, kResourceForkAttributeName, fork) == 0 ? fork.size() : 0;
        info.rsrcLogicalSize = size;
        info.rsrcPhysicalSize = size;
    }
    return noErr;
}

OSErr writeCatalogInfo(const QByteArray &path, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo &info)
{
    // Refused before anything is touched, so a bad bitmap changes nothing.
    if (whichInfo & ~kFSCatInfoSettableInfo)
        return failWith(errFSBadInfoBitmap, QStringLiteral("Only the settable catalog fields can be written"));
    struct statx status {};
    if (const int error = statItem(path, status); error != 0)
        return failWithErrno(error, QStringLiteral("Cannot read the item's information"));
    const bool locked = isImmutable(path, status);
    // Without kFSCatInfoNodeFlags in the request, the lock stays as it is.
    const bool wantLocked = (whichInfo & kFSCatInfoNodeFlags) ? (info.nodeFlags & kFSNodeLockedMask) != 0 : locked;
    // The system keeps the status-change time and names carry no encoding.
    const FSCatalogInfoBitmap changes = whichInfo & ~(kFSCatInfoNodeFlags | kFSCatInfoAttrMod | kFSCatInfoTextEncoding);
    // A locked item can be changed only by a request that also unlocks it. Asking for no more than
    // the lock it already has is no error.
    if (locked && changes && wantLocked)
        return failWith(fLckdErr, QStringLiteral("The item is locked"));
    // Unlocking must come first, because the kernel refuses changes to an immutable item.
    if (locked && !wantLocked) {
        if (const OSErr error = setImmutable(path, status, false); error != noErr)
            return error;
    }
    // Gathered in one function so that a failure at any step comes back to the single place that
    // restores the lock. It stops at the first error, and steps already done are not undone.
    const auto changeAll = [&]() -> OSErr {
        if (whichInfo & kFSCatInfoPermissions) {
            if (const OSErr error = writePermissions(path, status, info.permissions); error != noErr)
                return error;
        }
        if (whichInfo & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
            if (const OSErr error = writeFinderInfo(path, whichInfo, info); error != noErr)
                return error;
        }
        if (whichInfo & kFSCatInfoBackupDate) {
            // Linux has no backup date, so the natural value is the default date, and setting that
            // removes the attribute.
            if (const OSErr error = keepDate(path, kBackupDateName, info.backupDate, UTCDateTime {}); error != noErr)
                return error;
        }
        if (const OSErr error = writeDates(path, whichInfo, info); error != noErr)
            return error;
        if (whichInfo & kFSCatInfoCreateDate) {
            // Asked after the other dates: without a birth time, what the
            // file system gives by itself depends on them.
            struct statx now {};
            if (const int error = statItem(path, now); error != 0)
                return failWithErrno(error, QStringLiteral("Cannot read the item's information"));
            // For example, without a birth time, setting the modification date to last year makes
            // that the natural creation date too; a creation date equal to it then needs no
            // attribute.
            if (const OSErr error = keepDate(path, kCreationDateName, info.createDate, naturalCreationDate(now)); error != noErr)
                return error;
        }
        return noErr;
    };
    const OSErr error = changeAll();
    if (error != noErr) {
        if (locked && !wantLocked) {
            // The reason is saved and set again because setImmutable may fail in turn and replace
            // it with its own; the caller should see why the change failed.
            const QString reason = fileManagerFailureReason();
            setImmutable(path, status, true); // a failed change keeps its protection
            failWith(error, reason);
        }
        return error;
    }
    // Locking comes last, since nothing could be changed after it. The earlier status still
    // serves, as setImmutable takes only the item's type from it and reads the flags anew.
    if (wantLocked && !locked)
        return setImmutable(path, status, true);
    return noErr;
}

} // namespace platform

OSErr FSSetCatalogInfo(const FSRef &ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo &catalogInfo)
{
    platform::ReferencedItem item;
    if (const OSErr error = platform::resolveReference(ref, item); error != noErr)
        return platform::failWith(error, QStringLiteral("The item is gone"));
    // item.path is what the reference resolved to just now, and the write then works by path.
    return platform::writeCatalogInfo(item.path, whichInfo, catalogInfo);
}
