/*
 * Moves items to a freedesktop Trash, puts them back, and answers where a Trash is and what lies
 * in one. An item on the home Trash's mount goes there, any other to a Trash at the top of its own
 * mount, since the move is a rename. A trashed item is a pair, the item in files/ and a record of
 * its old path in info/; the record is written before the item moves in and removed after it moves
 * out. Making a Trash and moving work through open descriptors, while the lookups work on paths.
 */
#include "platform/files/Trash.h"

#include "platform/files/CanonicalPath.h"
#include "platform/files/ItemMove.h"
#include "platform/foundation/DescriptorWrites.h"
#include "platform/foundation/UniqueDescriptor.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// A Trash's info file is NAME.trashinfo, and a file name has at most 255
// bytes, so the names in files/ stay ten bytes shorter.
const char kInfoSuffix[] = ".trashinfo";
constexpr qsizetype kMaxTrashNameBytes = 255 - 10;
// Enough for any Trash a person keeps; a bound for one that is flooded.
constexpr int kMaxNameAttempts = 10000;
// A path of at most PATH_MAX bytes, each percent-encoded, and a date.
constexpr qint64 kMaxInfoFileBytes = 64 * 1024;
// An extension longer than this is taken as part of the name.
constexpr qsizetype kMaxExtensionBytes = 16;


// Which mount an object is on. A rename works only inside one mount, so the
// mount, not the device, decides which Trash an item goes to (a bind mount
// shares its device with another mount). Kernels without mount IDs in statx
// fall back on the device.
struct MountKey {
    bool hasMountId = false;
    quint64 mountId = 0;
    quint64 device = 0;

    // The IDs count only when both sides have one; a key with an ID and one without are compared
    // by device.
    bool sameMount(const MountKey &other) const
    {
        if (hasMountId && other.hasMountId)
            return mountId == other.mountId;
        return device == other.device;
    }
};

// Describes the item at path below dirFd, or, with an empty path and AT_EMPTY_PATH, the open
// descriptor itself. A caller that passes AT_SYMLINK_NOFOLLOW gets the mount a link lies on rather
// than the one it leads to.
std::optional<MountKey> mountKeyOf(int dirFd, const char *path, int flags)
{
    struct statx info {};
    if (::statx(dirFd, path, flags | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MNT_ID, &info) == 0) {
        MountKey key;
        key.hasMountId = (info.stx_mask & STATX_MNT_ID) != 0;
        key.mountId = info.stx_mnt_id;
        // Major number in the high half, minor in the low one: device 8:1 becomes 0x800000001. The
        // fallback below packs it the same way, so keys from either branch compare.
        key.device = (quint64(info.stx_dev_major) << 32) | info.stx_dev_minor;
        return key;
    }
    if (errno != ENOSYS)
        return std::nullopt;
    struct stat status {};
    if (::fstatat(dirFd, path, &status, flags) != 0)
        return std::nullopt;
    MountKey key;
    key.device = (quint64(major(status.st_dev)) << 32) | minor(status.st_dev);
    return key;
}

// Device and inode together name one object whatever path leads to it, which a comparison of paths
// cannot do.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;

    friend bool operator==(const Identity &, const Identity &) = default;
};

std::optional<Identity> identityOf(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return Identity{status.st_dev, status.st_ino};
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

TrashFailure failureOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return TrashFailure::NoSuchItem;
    case EACCES:
    case EPERM:
    case EROFS:
        return TrashFailure::NotPermitted;
    case EBUSY:
        return TrashFailure::NotTrashable;
    default:
        return TrashFailure::Failed;
    }
}

QString displayName(const QByteArray &name)
{
    return QFile::decodeName(name);
}

TrashOutcome failed(TrashFailure failure, const QString &error)
{
    return {std::nullopt, failure, error};
}

// A Trash made ready for a move: its files/ and info/ folders open, so that
// nothing renamed or linked on the way while we work can redirect us.
struct OpenTrash {
    QByteArray folder;
    QByteArray base; // relative original paths start here; empty: always absolute
    UniqueDescriptor files;
    UniqueDescriptor info;
    QList<Identity> identities; // the Trash and its two folders
};

enum class Strictness {
    OwnFolder,   // the home Trash: the user's own folder, links allowed
    SharedVolume // a Trash on a volume others use: no links, ours alone
};

// Opens (making it with mode 0700 if need be) a folder of a Trash.
UniqueDescriptor openTrashFolder(int parentFd, const char *name, Strictness strictness, QString *error)
{
    if (::mkdirat(parentFd, name, 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot make the Trash folder %1: %2").arg(QString::fromUtf8(name), systemReason(errno));
        return {};
    }
    // With O_DIRECTORY and O_NOFOLLOW together a link on a shared volume fails to open, even one
    // to a folder. The tests that follow look at the open descriptor, so they judge the very
    // folder that will be used.
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (strictness == Strictness::SharedVolume ? O_NOFOLLOW : 0);
    UniqueDescriptor folder(::openat(parentFd, name, flags));
    if (!folder.isValid()) {
        *error = QStringLiteral("cannot open the Trash folder %1: %2").arg(QString::fromUtf8(name), systemReason(errno));
        return {};
    }
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        *error = QStringLiteral("the Trash folder %1 is not a folder").arg(QString::fromUtf8(name));
        return {};
    }
    if (strictness == Strictness::SharedVolume) {
        // Anyone else able to write there could swap our items.
        if (status.st_uid != ::getuid() || (status.st_mode & (S_IWGRP | S_IWOTH))) {
            *error = QStringLiteral("the Trash folder %1 is not the user's own").arg(QString::fromUtf8(name));
            return {};
        }
    }
    return folder;
}

// Fills in the part both kinds of Trash share. When info/ fails, files/ stays open in trash, so a
// caller that tries again must start from a fresh OpenTrash. The identities let moveToTrash
// recognise the Trash folder and its two parts.
bool openFilesAndInfo(OpenTrash &trash, int trashFd, Strictness strictness, QString *error)
{
    trash.files = openTrashFolder(trashFd, "files", strictness, error);
    if (!trash.files.isValid())
        return false;
    trash.info = openTrashFolder(trashFd, "info", strictness, error);
    if (!trash.info.isValid())
        return false;
    for (const int fd : {trashFd, trash.files.get(), trash.info.get()}) {
        if (const std::optional<Identity> identity = identityOf(fd))
            trash.identities.append(*identity);
    }
    return true;
}

// The folder itself or, when it does not exist yet, the nearest one above
// it that does: where it would be made.
QByteArray nearestExistingFolder(QByteArray path)
{
    // Needed because the mount of a path that does not exist cannot be asked for: with
    // .local/share there but no Trash in it, the answer is .local/share.
    struct stat status {};
    while (path.size() > 1 && ::stat(path.constData(), &status) != 0)
        path = parentOfPath(path);
    return path;
}

// The highest folder above (and including) folder on the same mount.
QByteArray topFolderOfMount(const QByteArray &folder, const MountKey &mount)
{
    // For /mnt/usb/a/b on a mount at /mnt/usb, top climbs to /mnt/usb/a and /mnt/usb and stops
    // there, as /mnt is on another mount. A parent whose mount cannot be read ends the climb too.
    QByteArray top = folder;
    while (top != "/") {
        const QByteArray up = parentOfPath(top);
        const std::optional<MountKey> upMount = mountKeyOf(AT_FDCWD, up.constData(), 0);
        if (!upMount || !upMount->sameMount(mount))
            break;
        top = up;
    }
    return top;
}

// Makes the data folder with its parents, then the Trash in it. trash.base stays empty, so records
// here hold absolute paths.
bool openHomeTrash(OpenTrash &trash, const MountKey &mount, QString *error)
{
    const QByteArray folder = QFile::encodeName(homeTrashFolder());
    const QByteArray dataHome = parentOfPath(folder);
    if (!QDir().mkpath(QFile::decodeName(dataHome))) {
        *error = QStringLiteral("cannot make the folder ") + QFile::decodeName(dataHome);
        return false;
    }
    const UniqueDescriptor dataHomeFd(::open(dataHome.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dataHomeFd.isValid()) {
        *error = QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(dataHome), systemReason(errno));
        return false;
    }
    const UniqueDescriptor trashFd = openTrashFolder(dataHomeFd.get(), lastComponentOfPath(folder).constData(),
                                               Strictness::OwnFolder, error);
    if (!trashFd.isValid() || !openFilesAndInfo(trash, trashFd.get(), Strictness::OwnFolder, error))
        return false;
    // Asked of files/ itself, the place the rename goes to: links are allowed in the home Trash,
    // so files/ may lie on another mount than the Trash folder.
    const std::optional<MountKey> filesMount = mountKeyOf(trash.files.get(), "", AT_EMPTY_PATH);
    if (!filesMount || !filesMount->sameMount(mount)) {
        *error = QStringLiteral("the home Trash is on another volume");
        return false;
    }
    // Resolved, because moveToTrash compares it with the item's path, whose folder is resolved
    // too.
    trash.folder = canonicalPath(folder, FinalLink::Follow).value_or(folder);
    return true;
}

// $TOP/.Trash/$UID, only when $TOP/.Trash is a real folder with the sticky
// bit (so that no user can remove another's folder in it).
bool openSharedTrash(OpenTrash &trash, int topFd, const QByteArray &top, const QByteArray &uid, QString *error)
{
    const UniqueDescriptor shared(::openat(topFd, ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!shared.isValid() || ::fstat(shared.get(), &status) != 0 || !S_ISDIR(status.st_mode) || !(status.st_mode & S_ISVTX))
        return false;
    const UniqueDescriptor own = openTrashFolder(shared.get(), uid.constData(), Strictness::SharedVolume, error);
    if (!own.isValid() || !openFilesAndInfo(trash, own.get(), Strictness::SharedVolume, error))
        return false;
    trash.folder = childOfPath(childOfPath(top, ".Trash"), uid);
    return true;
}

bool openTopTrash(OpenTrash &trash, const QByteArray &parent, const MountKey &mount, QString *error)
{
    const QByteArray top = topFolderOfMount(parent, mount);
    const UniqueDescriptor topFd(::open(top.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!topFd.isValid()) {
        *error = QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(top), systemReason(errno));
        return false;
    }
    const QByteArray uid = QByteArray::number(::getuid());
    trash.base = top;
    QString sharedError;
    if (openSharedTrash(trash, topFd.get(), top, uid, &sharedError))
        return true;
    // The first try may have left files/ open; a fresh OpenTrash drops it, and the base has to be
    // set again.
    trash = OpenTrash{};
    trash.base = top;
    const QByteArray name = ".Trash-" + uid;
    const UniqueDescriptor own = openTrashFolder(topFd.get(), name.constData(), Strictness::SharedVolume, error);
    if (!own.isValid() || !openFilesAndInfo(trash, own.get(), Strictness::SharedVolume, error))
        return false;
    trash.folder = childOfPath(top, name);
    return true;
}

// The name an item gets in files/: its own, then "name 2.ext", "name 3.ext"
// and so on, the part before the extension shortened where the whole would
// not fit.
QByteArray trashName(const QByteArray &name, int attempt)
{
    // "photo.jpg" becomes "photo 2.jpg", "a.tar.gz" becomes "a.tar 2.gz". A dot in front starts no
    // extension, so ".profile" becomes ".profile 2".
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray extension =
        dot > 0 && name.size() - dot <= kMaxExtensionBytes ? name.mid(dot) : QByteArray();
    const QByteArray suffix = attempt == 1 ? QByteArray() : ' ' + QByteArray::number(attempt);
    const QByteArray stem = name.left(name.size() - extension.size());
    // The room for the stem after the rest is set aside: a 250-byte name ending in ".txt" has a
    // stem of 246 bytes and, at the second attempt, keeps 245 - 2 - 4 = 239 of them. The byte at
    // cut is the first one dropped; while it is a continuation byte, cut moves back to the start
    // of its character.
    qsizetype cut = kMaxTrashNameBytes - suffix.size() - extension.size();
    if (stem.size() <= cut)
        return stem + suffix + extension;
    // Never split a UTF-8 sequence.
    while (cut > 0 && (quint8(stem.at(cut)) & 0xC0) == 0x80)
        --cut;
    return stem.left(cut) + suffix + extension;
}

// Percent-encoding turns a line break in a name into %0A, so the path cannot spill into another
// line; slashes stay as they are. The date is local time without a zone.
QByteArray infoFileContent(const QByteArray &originalPath)
{
    return "[Trash Info]\nPath=" + originalPath.toPercentEncoding("/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}

// With base /mnt/usb, /mnt/usb/a/b becomes a/b. The root needs its own case, since adding a slash
// to it would give "//", which would not match.
QByteArray relativeTo(const QByteArray &base, const QByteArray &path)
{
    if (base.isEmpty())
        return path;
    if (base == "/")
        return path.mid(1);
    if (path.startsWith(base + '/'))
        return path.mid(base.size() + 1);
    return path;
}

// The folder the Trash belongs to: relative paths in its info files start
// there.
QByteArray baseOfTrash(const QByteArray &trash)
{
    // /mnt/usb/.Trash-1000 and /mnt/usb/.Trash/1000 both give /mnt/usb; the home Trash gives the
    // folder it lies in. For a volume's Trash this must be the base that openTopTrash set, or
    // relative records would lead elsewhere.
    const QByteArray name = lastComponentOfPath(trash);
    const QByteArray parent = parentOfPath(trash);
    if (name.startsWith(".Trash-"))
        return parent;
    if (lastComponentOfPath(parent) == ".Trash")
        return parentOfPath(parent);
    return parent;
}

bool isDigits(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isMountTop(const QByteArray &folder)
{
    const std::optional<MountKey> mount = mountKeyOf(AT_FDCWD, folder.constData(), 0);
    return mount && topFolderOfMount(folder, *mount) == folder;
}

// Whether a canonical folder path is a Trash: the home Trash, or a volume's
// .Trash-UID or .Trash/UID at the volume's top.
bool isTrashFolder(const QByteArray &folder, const QByteArray &homeTrash)
{
    if (folder == homeTrash)
        return true;
    const QByteArray name = lastComponentOfPath(folder);
    const QByteArray parent = parentOfPath(folder);
    // Any user's number counts, not just ours. A folder with such a name deeper in a volume is an
    // ordinary one, hence the test for the mount's top; 7 is the length of ".Trash-".
    if (name.startsWith(".Trash-") && isDigits(name.mid(7)))
        return isMountTop(parent);
    if (lastComponentOfPath(parent) == ".Trash" && isDigits(name))
        return isMountTop(parentOfPath(parent));
    return false;
}

// The path with its folder's links resolved (the item itself as it is).
std::optional<QByteArray> placeOfItem(const QString &path)
{
    // Trailing slashes are cut so that the last component is a name. Only the folder is resolved:
    // a link to a file in the Trash lies where the link is. The root has no folder to lie in and
    // gives nullopt.
    QByteArray bytes = QFile::encodeName(path);
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    if (!bytes.startsWith('/') || bytes == "/")
        return std::nullopt;
    const std::optional<QByteArray> parent = canonicalPath(parentOfPath(bytes), FinalLink::Follow);
    if (!parent)
        return std::nullopt;
    return childOfPath(*parent, lastComponentOfPath(bytes));
}

QByteArray canonicalHomeTrash()
{
    const QByteArray homeTrash = QFile::encodeName(homeTrashFolder());
    return canonicalPath(homeTrash, FinalLink::Follow).value_or(homeTrash);
}

bool hasDotDotComponent(const QByteArray &path)
{
    // Compares whole components, so a name such as "a..b" passes.
    for (const QByteArray &component : path.split('/')) {
        if (component == "..")
            return true;
    }
    return false;
}

} // namespace

QString homeTrashFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.startsWith(u'/'))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
}

std::optional<QString> existingTrashFolder(const QString &folder)
{
    const std::optional<QByteArray> canonical = canonicalPath(QFile::encodeName(folder), FinalLink::Follow);
    if (!canonical)
        return std::nullopt;
    const std::optional<MountKey> mount = mountKeyOf(AT_FDCWD, canonical->constData(), 0);
    const QByteArray homeTrash = QFile::encodeName(homeTrashFolder());
    const std::optional<MountKey> homeMount = mountKeyOf(AT_FDCWD, nearestExistingFolder(homeTrash).constData(), 0);
    if (!mount)
        return std::nullopt;
    struct stat status {};
    // Same choice as in moveToTrash: on the home mount only the home Trash counts, and a missing
    // one gives nullopt without a look at the mount's top.
    if (homeMount && homeMount->sameMount(*mount)) {
        if (::stat(homeTrash.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return std::nullopt;
        return QFile::decodeName(canonicalPath(homeTrash, FinalLink::Follow).value_or(homeTrash));
    }
    // On a volume others use: no links, the user's own, closed to writers.
    const auto isOwnFolder = [&status](const QByteArray &path) {
        // The path-based counterpart of the strict tests in openTrashFolder; the two must stay
        // alike, or this would name a folder that moveToTrash refuses.
        return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid()
            && !(status.st_mode & (S_IWGRP | S_IWOTH));
    };
    const QByteArray top = topFolderOfMount(*canonical, *mount);
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray shared = childOfPath(top, ".Trash");
    // The order matters: isOwnFolder writes into the same status, so the sticky bit must be read
    // before it is called.
    if (::lstat(shared.constData(), &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX)
        && isOwnFolder(childOfPath(shared, uid)))
        return QFile::decodeName(childOfPath(shared, uid));
    const QByteArray own = childOfPath(top, ".Trash-" + uid);
    if (isOwnFolder(own))
        return QFile::decodeName(own);
    return std::nullopt;
}

// Tests the item itself and then each folder above it, so the Trash folder counts as lying in the
// Trash, and so does an item deep inside a trashed folder. A path whose folder cannot be resolved
// gives false.
bool liesInTrash(const QString &path)
{
    const std::optional<QByteArray> place = placeOfItem(path);
    if (!place)
        return false;
    const QByteArray homeTrash = canonicalHomeTrash();
    for (QByteArray folder = *place; folder.size() > 1; folder = parentOfPath(folder)) {
        if (isTrashFolder(folder, homeTrash))
            return true;
    }
    return false;
}

std::optional<QString> trashRecordOfItem(const QString &path)
{
    const std::optional<QByteArray> place = placeOfItem(path);
    if (!place)
        return std::nullopt;
    const QByteArray files = parentOfPath(*place);
    const QByteArray trash = parentOfPath(files);
    // Records belong to the direct children of files/: /mnt/usb/.Trash-1000/files/a.txt has
    // /mnt/usb/.Trash-1000/info/a.txt.trashinfo, while an item inside a trashed folder has none.
    if (lastComponentOfPath(files) != "files" || !isTrashFolder(trash, canonicalHomeTrash()))
        return std::nullopt;
    const QByteArray record = childOfPath(childOfPath(trash, "info"), lastComponentOfPath(*place) + kInfoSuffix);
    struct stat status {};
    if (::lstat(record.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return QFile::decodeName(record);
}

// Checks the item, opens the right Trash, refuses what must not move, then reserves a name with
// the record and renames the item to it. The status read and the rename name the item relative to
// the parent folder opened once, so a change in the path above it in between does not lead to
// another folder.
TrashOutcome moveToTrash(const QString &path)
{
    if (!path.startsWith(u'/'))
        return failed(TrashFailure::NoSuchItem, QStringLiteral("\"%1\" is not an absolute path").arg(path));
    QByteArray bytes = QFile::encodeName(path);
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    const QByteArray name = lastComponentOfPath(bytes);
    if (name.isEmpty() || name == "." || name == ".." || bytes.contains('\0'))
        return failed(TrashFailure::NotTrashable, QStringLiteral("\"%1\" cannot be moved to the Trash").arg(path));
    const std::optional<QByteArray> parent = canonicalPath(parentOfPath(bytes), FinalLink::Follow);
    if (!parent)
        return failed(TrashFailure::NoSuchItem, QStringLiteral("there is no item \"%1\"").arg(path));
    const UniqueDescriptor parentFd(::open(parent->constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.isValid())
        return failed(failureOfErrno(errno), QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(*parent), systemReason(errno)));

    struct stat item {};
    if (::fstatat(parentFd.get(), name.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        return failed(error == ENOENT ? TrashFailure::NoSuchItem : failureOfErrno(error),
                      error == ENOENT ? QStringLiteral("there is no item \"%1\"").arg(path)
                                      : QStringLiteral("cannot read \"%1\": %2").arg(path, systemReason(error)));
    }
    const std::optional<MountKey> mount = mountKeyOf(parentFd.get(), "", AT_EMPTY_PATH);
    const std::optional<MountKey> itemMount = mountKeyOf(parentFd.get(), name.constData(), AT_SYMLINK_NOFOLLOW);
    if (!mount || !itemMount)
        return failed(TrashFailure::Failed, QStringLiteral("cannot tell the volume of \"%1\"").arg(path));
    // A mount point shows the mount on top of it, its folder the mount beneath, so different keys
    // mean that the item is a mounted volume.
    if (!itemMount->sameMount(*mount))
        return failed(TrashFailure::NotTrashable,
                      QStringLiteral("\"%1\" is a mounted volume and cannot be moved to the Trash").arg(displayName(name)));

    OpenTrash trash;
    QString trashError;
    const QByteArray home = nearestExistingFolder(QFile::encodeName(homeTrashFolder()));
    const std::optional<MountKey> homeMount = mountKeyOf(AT_FDCWD, home.constData(), 0);
    const bool onHomeVolume = homeMount && homeMount->sameMount(*mount);
    if (onHomeVolume ? !openHomeTrash(trash, *mount, &trashError) : !openTopTrash(trash, *parent, *mount, &trashError))
        return failed(TrashFailure::NoTrash,
                      QStringLiteral("there is no Trash for \"%1\" on its volume: %2").arg(displayName(name), trashError));

    // By identity, so files/ and info/ are recognised under any path. The next check goes by path
    // instead and also covers a Trash other than the one opened.
    if (trash.identities.contains(Identity{item.st_dev, item.st_ino}))
        return failed(TrashFailure::NotTrashable, QStringLiteral("the Trash cannot be moved to the Trash"));
    const QByteArray original = childOfPath(*parent, name);
    if (liesInTrash(QFile::decodeName(original)))
        return failed(TrashFailure::NotTrashable, QStringLiteral("\"%1\" is in the Trash already").arg(displayName(name)));
    // A folder cannot be moved into itself. The added slash keeps /home/u/a from matching a Trash
    // below /home/u/ab.
    if (S_ISDIR(item.st_mode) && trash.folder.startsWith(original + '/'))
        return failed(TrashFailure::NotTrashable,
                      QStringLiteral("\"%1\" holds the Trash and cannot be moved to it").arg(displayName(name)));

    // A volume's Trash gets a path relative to the top, so the record still holds when the volume
    // is mounted elsewhere: docs/a.txt, not /mnt/usb/docs/a.txt.
    const QByteArray content = infoFileContent(relativeTo(trash.base, original));
    // The record goes first. An item moved before its record existed could not be put back if the
    // program stopped in between, and O_EXCL makes the claim on the name a single step.
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QByteArray candidate = trashName(name, attempt);
        const QByteArray infoName = candidate + kInfoSuffix;
        // The info file reserves the name: whoever makes it first owns it.
        const UniqueDescriptor infoFd(
            ::openat(trash.info.get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFd.isValid()) {
            if (errno == EEXIST)
                continue;
            return failed(failureOfErrno(errno), QStringLiteral("cannot write to the Trash: %1").arg(systemReason(errno)));
        }
        // From here on a failed attempt must take its record back, or the name stays occupied by a
        // record without an item.
        const auto dropInfo = [&] { ::unlinkat(trash.info.get(), infoName.constData(), 0); };
        if (!writeAll(infoFd.get(), content)) {
            // Saved before dropInfo, whose unlinkat may set errno anew.
            const int error = errno;
            dropInfo();
            return failed(failureOfErrno(error), QStringLiteral("cannot write to the Trash: %1").arg(systemReason(error)));
        }
        const int error = renameWithoutReplacing(parentFd.get(), name.constData(), trash.files.get(), candidate.constData(),
                                               S_ISDIR(item.st_mode));
        if (error == EEXIST || error == ENOTEMPTY) {
            // An item without an info file holds the name; leave it be.
            dropInfo();
            continue;
        }
        if (error != 0) {
            dropInfo();
            if ((error == EINVAL || error == ENOSYS) && S_ISDIR(item.st_mode))
                return failed(TrashFailure::Failed,
                              QStringLiteral("the volume of \"%1\" cannot move a folder without the risk of replacing another")
                                  .arg(displayName(name)));
            return failed(failureOfErrno(error), QStringLiteral("cannot move \"%1\" to the Trash: %2")
                                                     .arg(displayName(name), systemReason(error)));
        }
        return {QFile::decodeName(childOfPath(childOfPath(trash.folder, "files"), candidate)), TrashFailure::None, {}};
    }
    return failed(TrashFailure::Failed, QStringLiteral("the Trash has no free name for \"%1\"").arg(displayName(name)));
}

std::optional<TrashInfo> trashInfoOfItem(const QString &trashedPath, QString *error)
{
    const QByteArray item = QFile::encodeName(trashedPath);
    const QByteArray files = parentOfPath(item);
    if (lastComponentOfPath(files) != "files" || lastComponentOfPath(item).isEmpty()) {
        *error = QStringLiteral("\"%1\" is not in a Trash").arg(trashedPath);
        return std::nullopt;
    }
    const QByteArray trash = parentOfPath(files);
    QFile file(QFile::decodeName(childOfPath(childOfPath(trash, "info"), lastComponentOfPath(item) + kInfoSuffix)));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return std::nullopt;
    }
    // One byte more than allowed is asked for, so a file that is too large shows itself without
    // being read whole.
    const QByteArray content = file.read(kMaxInfoFileBytes + 1);
    if (content.size() > kMaxInfoFileBytes) {
        *error = file.fileName() + QStringLiteral(" is too large for an info file");
        return std::nullopt;
    }
    const auto malformed = [&] {
        *error = file.fileName() + QStringLiteral(" is not a Trash info file");
        return std::nullopt;
    };
    bool inGroup = false;
    bool sawGroup = false;
    std::optional<QByteArray> encodedPath;
    QByteArray date;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Only the first group must be this one; later ones are not ours.
            if (!sawGroup && line != "[Trash Info]")
                return malformed();
            // True for the first group alone, since sawGroup is still false then; a second heading
            // turns it off, so a Path line below it is ignored.
            inGroup = !sawGroup;
            sawGroup = true;
            continue;
        }
        if (!inGroup)
            continue;
        if (line.startsWith("Path=") && !encodedPath)
            encodedPath = line.mid(5);
        else if (line.startsWith("DeletionDate=") && date.isEmpty())
            date = line.mid(13);
    }
    if (!encodedPath)
        return malformed();
    // Decoded before it is checked: "%2E%2E" and "%00" become ".." and a null byte only here.
    QByteArray path = QByteArray::fromPercentEncoding(*encodedPath);
    if (path.isEmpty() || path.contains('\0') || hasDotDotComponent(path))
        return malformed();
    if (!path.startsWith('/'))
        path = childOfPath(baseOfTrash(trash), path);
    // A missing or unreadable date does not refuse the record; the date in the result is then
    // invalid.
    return TrashInfo{QFile::decodeName(path), QDateTime::fromString(QString::fromLatin1(date), Qt::ISODate)};
}

// Reads the record, renames the item back without replacing anything, and only then removes the
// record, so a failure leaves the pair as it was. The original folder is not made again when it is
// gone.
TrashOutcome putBackFromTrash(const QString &trashedPath)
{
    QString error;
    const std::optional<TrashInfo> info = trashInfoOfItem(trashedPath, &error);
    if (!info)
        return failed(TrashFailure::NoSuchItem, error);
    const QByteArray item = QFile::encodeName(trashedPath);
    const QByteArray original = QFile::encodeName(info->originalPath);
    const QByteArray folder = parentOfPath(original);
    const UniqueDescriptor from(::open(parentOfPath(item).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const UniqueDescriptor to(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!from.isValid())
        return failed(TrashFailure::NoSuchItem, QStringLiteral("there is no item \"%1\"").arg(trashedPath));
    if (!to.isValid())
        return failed(TrashFailure::NoSuchItem,
                      QStringLiteral("the folder \"%1\" is no longer there").arg(QFile::decodeName(folder)));
    struct stat status {};
    const QByteArray name = lastComponentOfPath(item);
    if (::fstatat(from.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(TrashFailure::NoSuchItem, QStringLiteral("there is no item \"%1\"").arg(trashedPath));
    // The name in the Trash may be "photo 2.jpg", so the item gets its name from the record,
    // "photo.jpg", and not the one it has here.
    const int moveError = renameWithoutReplacing(from.get(), name.constData(), to.get(),
                                               lastComponentOfPath(original).constData(), S_ISDIR(status.st_mode));
    if (moveError == EEXIST || moveError == ENOTEMPTY)
        return failed(TrashFailure::NameTaken, QStringLiteral("an item named \"%1\" is already in \"%2\"")
                                                  .arg(QFile::decodeName(lastComponentOfPath(original)),
                                                       QFile::decodeName(folder)));
    if (moveError != 0)
        return failed(failureOfErrno(moveError), QStringLiteral("cannot put \"%1\" back: %2")
                                                     .arg(info->originalPath, systemReason(moveError)));
    // From trash/files/NAME two steps up lead to trash. The outcome of the unlink is not looked
    // at: the item is back by then.
    const QByteArray infoFile = childOfPath(childOfPath(parentOfPath(parentOfPath(item)), "info"), name + kInfoSuffix);
    ::unlink(infoFile.constData());
    return {info->originalPath, TrashFailure::None, {}};
}

} // namespace platform
