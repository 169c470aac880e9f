/*
 * Turns the kernel's mount table into numbered volumes and answers questions about them: which one
 * holds an item, its file system ID, its network URL, whether names fold case. Each lookup reads
 * the table afresh, parses it line by line, gives every mount its reference number and then
 * searches the result, so no list of mounts is cached. The one thing kept between calls is the
 * table of numbers, shared by all threads behind a mutex. The FS functions at the end translate
 * these answers into Carbon-style results and error codes.
 */
#include "platform/files/Volumes.h"

#include "platform/files/CanonicalPath.h"
#include "platform/files/FileManagerErrors.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <limits>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

// The first number handed out, as the startup volume's is on the Mac.
constexpr int kFirstRefNum = -100;

// Identifies a mount for numbering. Type, source and the read-only state are left out, so a volume
// remounted read-only keeps its number.
struct MountKey {
    int mountId = 0;
    quint64 device = 0;
    QByteArray root;
    QByteArray mountPoint;
    friend bool operator==(const MountKey &, const MountKey &) = default;
};

// Must mix no field that operator== ignores, or equal keys could land in different buckets and one
// mount would get two numbers.
size_t qHash(const MountKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.mountId, key.device, key.root, key.mountPoint);
}

// Numbers are handed out once and never taken back: a mount that comes back
// under the same id, device, root and point is the same volume again.
struct RefNumTable {
    std::mutex mutex;
    QHash<MountKey, FSVolumeRefNum> numbers;
    // Counts down from kFirstRefNum. As an int it can step one below kLowestVolumeRefNum, and it
    // rests there once the numbers run out.
    int next = kFirstRefNum;
};

RefNumTable &refNumTable()
{
    static RefNumTable table;
    return table;
}

// "\040" and the like: the kernel escapes space, tab, newline and backslash
// in paths of the mount table.
QByteArray unescaped(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // Three more characters must follow the backslash, all octal digits; otherwise it is
        // copied as it stands. "My\040Disk" becomes "My Disk" (octal 40 is 32, a space). Decoded
        // output is not scanned again, so "\134040" gives a backslash followed by "040".
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = true;
            for (const char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

std::vector<MountedVolume> readMountTable()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    std::vector<MountedVolume> volumes;
    // An unreadable table gives an empty list, which lookups then report as no such volume.
    if (!file.open(QIODevice::ReadOnly))
        return volumes;
    // The file is generated as it is read; readAll reads it to its end.
    const QByteArray table = file.readAll();
    // The newline at the end of the table leaves an empty last piece, which parseMountInfoLine
    // rejects along with any malformed line.
    for (const QByteArray &line : table.split('\n')) {
        if (auto volume = parseMountInfoLine(line))
            volumes.push_back(std::move(*volume));
    }
    return volumes;
}

void numberVolumes(std::vector<MountedVolume> &volumes)
{
    RefNumTable &table = refNumTable();
    // Held over lookup and insertion together: two threads that meet a new mount at once must not
    // give it two numbers.
    const std::lock_guard lock(table.mutex);
    for (MountedVolume &volume : volumes) {
        const MountKey key {volume.mountId, volume.device, volume.root, volume.mountPoint};
        auto found = table.numbers.constFind(key);
        if (found != table.numbers.constEnd()) {
            volume.refNum = *found;
            continue;
        }
        // Checked after the lookup, so mounts already known keep their numbers when the supply
        // ends; only new ones become invalid, and they are not entered in the table.
        if (table.next < kLowestVolumeRefNum) {
            volume.refNum = kFSInvalidVolumeRefNum; // the numbers are used up
            continue;
        }
        volume.refNum = FSVolumeRefNum(table.next--);
        table.numbers.insert(key, volume.refNum);
    }
}

// Numbers every parsed mount, kernel views such as proc included; callers filter afterwards.
std::vector<MountedVolume> numberedMountTable()
{
    std::vector<MountedVolume> volumes = readMountTable();
    numberVolumes(volumes);
    return volumes;
}

// Compares whole components: "/mnt/a" covers "/mnt/a/b" but not "/mnt/ab". The root needs its own
// case because its slash is already part of the prefix. An empty path lies under nothing.
bool isPrefixFolder(const QByteArray &folder, const QByteArray &path)
{
    if (folder == "/")
        return path.startsWith('/');
    return path == folder || (path.startsWith(folder) && path[folder.size()] == '/');
}

std::optional<MountedVolume> volumeForMount(int mountId, quint64 device, const QByteArray &canonical)
{
    std::vector<MountedVolume> volumes = numberedMountTable();
    for (const MountedVolume &volume : volumes) {
        // A matching mount id settles the answer, even if that mount has no number; falling
        // through could name a different volume.
        if (mountId >= 0 && volume.mountId == mountId)
            return volume.refNum != kFSInvalidVolumeRefNum ? std::optional(volume) : std::nullopt;
    }
    // Without the mount id: the deepest mount point above the item on its device.
    const MountedVolume *best = nullptr;
    for (const MountedVolume &volume : volumes) {
        // With "/srv" and "/srv/data" on one device, "/srv/data/x" goes to the second, 9
        // characters against 4. At equal length the later line of the table wins.
        if (volume.device == device && isPrefixFolder(volume.mountPoint, canonical)
            && (!best || volume.mountPoint.size() >= best->mountPoint.size()))
            best = &volume;
    }
    if (!best || best->refNum == kFSInvalidVolumeRefNum)
        return std::nullopt;
    return *best;
}

// Strips the brackets of an IPv6 literal, "[2001:db8::1]" to "2001:db8::1"; QUrl puts them back
// when it writes the URL.
QString hostForURL(QString host)
{
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return host;
}

std::optional<unsigned long> inodeFlags(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    // Zeroed first, since the kernel may fill only 32 bits although the request is declared with a
    // long.
    long flags = 0;
    const int result = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    ::close(fd);
    if (result != 0)
        return std::nullopt;
    return static_cast<unsigned long>(flags);
}

} // namespace

// For "41 28 8:2 / /data rw shared:1 - ext4 /dev/sda2 rw" the id is 41, the mount point "/data",
// the type "ext4" and the source "/dev/sda2".
std::optional<MountedVolume> parseMountInfoLine(const QByteArray &line)
{
    const QList<QByteArray> fields = line.trimmed().split(' ');
    const qsizetype separator = fields.indexOf(QByteArray("-"));
    // The number of optional fields before "-" varies, so type and source are found relative to
    // it. Six fields must come before it and two after, which keeps every index below in range.
    if (separator < 6 || separator + 3 > fields.size())
        return std::nullopt;
    bool idOk = false;
    MountedVolume volume;
    volume.mountId = fields[0].toInt(&idOk);
    const QList<QByteArray> deviceParts = fields[2].split(':');
    bool majorOk = false;
    bool minorOk = false;
    const quint64 major = deviceParts.value(0).toULongLong(&majorOk);
    const quint64 minor = deviceParts.value(1).toULongLong(&minorOk);
    if (!idOk || deviceParts.size() != 2 || !majorOk || !minorOk)
        return std::nullopt;
    // Major in the upper 32 bits, minor in the lower; volumeOfItem packs its device the same way,
    // and the two must stay equal for the comparison in volumeForMount.
    volume.device = (major << 32) | minor;
    volume.root = unescaped(fields[3]);
    volume.mountPoint = unescaped(fields[4]);
    if (!volume.mountPoint.startsWith('/'))
        return std::nullopt;
    // Splitting at commas matches "ro" as a whole option, so "errors=remount-ro" does not count.
    // The mount's own options are here, those of the file system after the source; either one
    // makes the volume read-only.
    volume.readOnly = fields[5].split(',').contains(QByteArray("ro"));
    volume.type = QString::fromUtf8(unescaped(fields[separator + 1]));
    volume.source = QString::fromUtf8(unescaped(fields[separator + 2]));
    if (fields.size() > separator + 3 && fields[separator + 3].split(',').contains(QByteArray("ro")))
        volume.readOnly = true;
    return volume;
}

std::vector<MountedVolume> mountedVolumes()
{
    return numberedMountTable();
}

std::optional<MountedVolume> volumeOfItem(const QByteArray &path, FinalLink finalLink)
{
    // A NUL byte would cut the C string short and ask about a different path.
    if (path.isEmpty() || path.contains('\0'))
        return std::nullopt;
    const int flags = AT_NO_AUTOMOUNT | (finalLink == FinalLink::DoNotFollow ? AT_SYMLINK_NOFOLLOW : 0);
    struct statx info {};
    if (::statx(AT_FDCWD, path.constData(), flags, STATX_INO | STATX_MNT_ID, &info) != 0)
        return std::nullopt;
    const quint64 device = (quint64(info.stx_dev_major) << 32) | info.stx_dev_minor;
    // The mask tells whether the kernel filled in the mount id. Without it, -1 sends
    // volumeForMount to the search by device and path.
    const int mountId = (info.stx_mask & STATX_MNT_ID) ? int(info.stx_mnt_id) : -1;
    // A failure here leaves an empty path, which matches no mount point; a lookup by mount id
    // still works.
    const QByteArray canonical = canonicalPath(path, finalLink).value_or(QByteArray());
    return volumeForMount(mountId, device, canonical);
}

std::optional<MountedVolume> volumeWithRefNum(FSVolumeRefNum refNum)
{
    // Several mounts may carry the invalid number once the supply has run out, and the first of
    // them would match.
    if (refNum == kFSInvalidVolumeRefNum)
        return std::nullopt;
    for (const MountedVolume &volume : numberedMountTable()) {
        if (volume.refNum == refNum)
            return volume;
    }
    return std::nullopt;
}

quint16 fileSystemIDOfType(const QString &type)
{
    static const QSet<QString> linuxOwn = {
        QStringLiteral("ext2"), QStringLiteral("ext3"), QStringLiteral("ext4"), QStringLiteral("btrfs"),
        QStringLiteral("xfs"), QStringLiteral("tmpfs"), QStringLiteral("f2fs"), QStringLiteral("jfs"),
        QStringLiteral("reiserfs"), QStringLiteral("zfs"), QStringLiteral("bcachefs"), QStringLiteral("nilfs2"),
        QStringLiteral("overlay"),
    };
    if (type == u"hfs" || type == u"hfsplus")
        return kFileSystemIDHFS;
    if (type == u"vfat" || type == u"msdos" || type == u"exfat")
        return kFileSystemIDMSDOS;
    if (type == u"afpfs" || type == u"fuse.afpfs")
        return kFileSystemIDAppleShare;
    if (linuxOwn.contains(type))
        return kFileSystemIDLinux;
    return kFileSystemIDOther;
}

// Works by exclusion: a type not listed counts as a volume, so tmpfs, overlay and unknown FUSE
// types do too.
bool isVolumeType(const QString &type)
{
    static const QSet<QString> kernelViews = {
        QStringLiteral("proc"), QStringLiteral("sysfs"), QStringLiteral("cgroup"), QStringLiteral("cgroup2"),
        QStringLiteral("devpts"), QStringLiteral("devtmpfs"), QStringLiteral("securityfs"), QStringLiteral("debugfs"),
        QStringLiteral("tracefs"), QStringLiteral("pstore"), QStringLiteral("bpf"), QStringLiteral("mqueue"),
        QStringLiteral("hugetlbfs"), QStringLiteral("configfs"), QStringLiteral("fusectl"),
        QStringLiteral("binfmt_misc"), QStringLiteral("autofs"), QStringLiteral("efivarfs"), QStringLiteral("nsfs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("selinuxfs"), QStringLiteral("cpuset"),
    };
    return !kernelViews.contains(type);
}

std::optional<QUrl> networkURLOfVolume(const MountedVolume &volume)
{
    const QString &type = volume.type;
    const QString &source = volume.source;
    QUrl url;
    if (type == u"nfs" || type == u"nfs4") {
        // "server:/export", "[2001:db8::1]:/export"
        const qsizetype colon = source.startsWith(u'[') ? source.indexOf(QStringLiteral("]:")) + 1 : source.indexOf(u':');
        // A bracketed source without "]:" gives -1 + 1, so 0 must fail as well. In
        // "[2001:db8::1]:/export" the colon is at 13: the 13 characters before it are the host,
        // the rest the path.
        if (colon <= 0)
            return std::nullopt;
        url.setScheme(QStringLiteral("nfs"));
        url.setHost(hostForURL(source.left(colon)));
        const QString path = source.mid(colon + 1);
        // QUrl holds a URL with a host and a path lacking its leading slash to be invalid, so the
        // slash is added.
        url.setPath(path.startsWith(u'/') ? path : u'/' + path);
    } else if (type == u"cifs" || type == u"smb3" || type == u"smbfs") {
        // "//server/share/folder", sometimes with backslashes
        QString unc = source;
        unc.replace(u'\\', u'/');
        if (!unc.startsWith(QStringLiteral("//")))
            return std::nullopt;
        // Starts after the two leading slashes: in "//nas/media/films" the slash is at 5, giving
        // host "nas" and path "/media/films".
        const qsizetype slash = unc.indexOf(u'/', 2);
        url.setScheme(QStringLiteral("smb"));
        url.setHost(hostForURL(slash < 0 ? unc.mid(2) : unc.mid(2, slash - 2)));
        url.setPath(slash < 0 ? QStringLiteral("/") : unc.mid(slash));
    } else if (type == u"fuse.sshfs") {
        // "[user@]host:[path]"; a relative path starts at the user's home there
        const qsizetype colon = source.lastIndexOf(u':');
        if (colon <= 0)
            return std::nullopt;
        QString authority = source.left(colon);
        url.setScheme(QStringLiteral("sftp"));
        // The last "@" divides, so a user name may contain one itself. "user@nas:docs" gives user
        // "user", host "nas" and path "/~/docs".
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0) {
            url.setUserName(authority.left(at));
            authority = authority.mid(at + 1);
        }
        url.setHost(hostForURL(authority));
        const QString path = source.mid(colon + 1);
        url.setPath(path.startsWith(u'/') ? path : QStringLiteral("/~/") + path);
    } else if (source.startsWith(QStringLiteral("afp://")) || source.startsWith(QStringLiteral("http://"))
        || source.startsWith(QStringLiteral("https://"))) {
        url = QUrl(source, QUrl::StrictMode); // afpfs and davfs name their server by URL
    } else {
        return std::nullopt;
    }
    // Catches what the branches let through, such as "///share", whose host comes out empty.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool isCaseInsensitiveVolume(const MountedVolume &volume)
{
    static const QSet<QString> foldingTypes = {
        QStringLiteral("vfat"), QStringLiteral("msdos"), QStringLiteral("exfat"), QStringLiteral("hfs"),
        QStringLiteral("hfsplus"), QStringLiteral("cifs"), QStringLiteral("smb3"), QStringLiteral("smbfs"),
    };
    return foldingTypes.contains(volume.type);
}

// The path need not exist yet: the nearest existing folder above it decides, and for a file the
// folder it is in.
bool isCaseInsensitiveFolder(const QByteArray &path)
{
    if (!path.startsWith('/'))
        return false;
    QByteArray folder = path;
    struct stat info {};
    while (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (folder == "/")
            return false;
        folder = parentOfPath(folder);
    }
    const std::optional<MountedVolume> volume = volumeOfItem(folder, FinalLink::Follow);
    if (volume && isCaseInsensitiveVolume(*volume))
        return true;
    const std::optional<unsigned long> flags = inodeFlags(folder);
    // Case folding can be switched on for single folders of a file system that is otherwise
    // case-sensitive, so the type alone does not settle it. Flags that cannot be read count as
    // case-sensitive.
    return flags && (*flags & FS_CASEFOLD_FL);
}

std::optional<QString> onlineDiskHost()
{
    return std::nullopt;
}

} // namespace platform

using platform::MountedVolume;

// Finds the volume by number or, when that is kFSInvalidVolumeRefNum, by an index from 1. The
// caller's variables are written only after every step that can fail, so an error leaves them
// untouched.
OSErr FSGetVolumeInfo(FSVolumeRefNum volume, qsizetype volumeIndex, FSVolumeRefNum *actualVolume,
    FSVolumeInfoBitmap whichInfo, FSVolumeInfo *info, HFSUniStr255 *volumeName, FSRef *rootDirectory)
{
    std::optional<MountedVolume> found;
    if (volume != kFSInvalidVolumeRefNum) {
        found = platform::volumeWithRefNum(volume);
    } else if (volumeIndex > 0) {
        qsizetype index = 0;
        for (const MountedVolume &mounted : platform::mountedVolumes()) {
            // Skipped mounts do not advance the index: with proc listed before ext4, index 1 is
            // the ext4 volume. An index past the last one ends in nsvErr.
            if (!platform::isVolumeType(mounted.type) || mounted.refNum == kFSInvalidVolumeRefNum)
                continue;
            if (++index == volumeIndex) {
                found = mounted;
                break;
            }
        }
    }
    if (!found)
        return nsvErr;

    // Groups not asked for in whichInfo keep their defaults, and these too are copied over the
    // caller's struct.
    FSVolumeInfo gathered;
    if (whichInfo & kFSVolInfoSizes) {
        struct statvfs sizes {};
        if (::statvfs(found->mountPoint.constData(), &sizes) != 0)
            return ioErr;
        // Both counts are in units of f_frsize, widened before multiplying so that large volumes
        // do not overflow. f_bavail leaves out blocks reserved for the superuser.
        gathered.totalBytes = quint64(sizes.f_blocks) * sizes.f_frsize;
        gathered.freeBytes = quint64(sizes.f_bavail) * sizes.f_frsize;
    }
    if (whichInfo & kFSVolInfoFlags)
        gathered.flags = found->readOnly ? kFSVolFlagSoftwareLockedMask : 0;
    if (whichInfo & kFSVolInfoFSInfo)
        gathered.filesystemID = platform::fileSystemIDOfType(found->type);

    FSRef root;
    if (rootDirectory && FSPathMakeRef(QFile::decodeName(found->mountPoint), root) != noErr)
        return fnfErr; // hidden under another mount, or gone
    if (actualVolume)
        *actualVolume = found->refNum;
    if (info)
        *info = gathered;
    if (volumeName) {
        // The name is taken from the mount point, not from a disk label: "/media/disk" is called
        // "disk".
        const QByteArray last = platform::lastComponentOfPath(found->mountPoint);
        const QString name = last.isEmpty() ? QStringLiteral("/") : QFile::decodeName(last);
        platform::fillHFSUniStr255(platform::colonsAndSlashesSwapped(name), *volumeName);
    }
    if (rootDirectory)
        *rootDirectory = root;
    return noErr;
}

OSErr FSCopyURLForVolume(FSVolumeRefNum volume, QUrl &url)
{
    const std::optional<MountedVolume> found = platform::volumeWithRefNum(volume);
    if (!found)
        return nsvErr;
    if (const std::optional<QUrl> network = platform::networkURLOfVolume(*found)) {
        url = *network;
        return noErr;
    }
    QString path = QFile::decodeName(found->mountPoint);
    // The closing slash marks the URL as a folder; the root's path has it already.
    if (!path.endsWith(u'/'))
        path += u'/';
    url = QUrl::fromLocalFile(path);
    return noErr;
}
