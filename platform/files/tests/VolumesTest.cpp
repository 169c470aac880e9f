/*
 * Checks how mounted file systems become numbered volumes. The first tests feed mount table lines
 * and hand-made volume records to the parser and the URL mapping, and need no real mount. The
 * later ones create files in scratch folders and on scratch mounts, turn their paths into volume
 * numbers and ask for the details by number. Those that need a mount skip when none can be made.
 */
#include "platform/files/Volumes.h"

#include "platform/files/CatalogInfo.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/tests/ScratchFolder.h"
#include "platform/files/tests/ScratchMount.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using platform::MountedVolume;

// Goes from path to FSRef to catalog info and takes the volume number from there. A link as the
// last part is not followed, so the answer is for the link itself. Failure of either step gives
// kFSInvalidVolumeRefNum, so tests rule that value out before comparing numbers.
FSVolumeRefNum volumeOf(const QString &path)
{
    FSRef ref;
    FSCatalogInfo info;
    if (FSPathMakeRefWithOptions(path, kFSPathMakeRefDoNotFollowLeafSymlink, ref) != noErr
        || FSGetCatalogInfo(ref, kFSCatInfoVolume, &info, nullptr, nullptr) != noErr)
        return kFSInvalidVolumeRefNum;
    return info.volume;
}

TEST(MountTable, LinesAreReadWithTheirEscapesAndKinds)
{
    // Mount points come with octal escapes: \040 is a space, \134 a backslash and \011 a tab, so
    // "/a\134b\011c" is read as a, backslash, b, tab, c below the root. The type stands after the
    // lone "-", whose position varies with the number of optional fields before it.
    const struct {
        const char *line;
        const char *mountPoint;
        const char *type;
        quint16 fileSystemID;
        bool readOnly;
    } cases[] = {
        {"22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw", "/", "ext4", kFileSystemIDLinux, false},
        {"40 22 8:17 / /media/USB\\040Stick rw,nosuid - vfat /dev/sdb1 rw,fmask=0022", "/media/USB Stick", "vfat",
            kFileSystemIDMSDOS, false},
        {"41 22 8:18 / /media/card ro - exfat /dev/sdb2 ro", "/media/card", "exfat", kFileSystemIDMSDOS, true},
        {"42 22 8:19 / /mnt/old rw - msdos /dev/sdb3 rw", "/mnt/old", "msdos", kFileSystemIDMSDOS, false},
        {"43 22 8:20 / /mnt/mac rw - hfsplus /dev/sdb4 rw", "/mnt/mac", "hfsplus", kFileSystemIDHFS, false},
        {"44 22 0:50 / /net/home rw - nfs4 server:/export/home rw", "/net/home", "nfs4", kFileSystemIDOther, false},
        {"45 22 0:51 / /tmp rw - tmpfs tmpfs rw", "/tmp", "tmpfs", kFileSystemIDLinux, false},
        {"46 22 0:52 / /a\\134b\\011c rw - fuse.sshfs me@host:/x rw", "/a\\b\tc", "fuse.sshfs", kFileSystemIDOther, false},
        // Optional fields before the separator may be many, or none.
        {"47 22 0:53 /sub /bind rw master:2 propagate_from:3 - xfs /dev/sdc rw", "/bind", "xfs", kFileSystemIDLinux, false},
    };
    for (const auto &c : cases) {
        const std::optional<MountedVolume> volume = platform::parseMountInfoLine(c.line);
        ASSERT_TRUE(volume.has_value()) << c.line;
        EXPECT_EQ(volume->mountPoint, QByteArray(c.mountPoint)) << c.line;
        EXPECT_EQ(volume->type, QString::fromLatin1(c.type)) << c.line;
        EXPECT_EQ(platform::fileSystemIDOfType(volume->type), c.fileSystemID) << c.line;
        EXPECT_EQ(volume->readOnly, c.readOnly) << c.line;
    }
    const std::optional<MountedVolume> bind = platform::parseMountInfoLine("47 22 0:53 /sub /bind rw - xfs /dev/sdc rw");
    ASSERT_TRUE(bind.has_value());
    EXPECT_EQ(bind->root, QByteArray("/sub"));
    // The major number goes in the upper 32 bits and the minor in the lower, so 0:53 gives plain
    // 53.
    EXPECT_EQ(bind->device, (quint64(0) << 32) | 53);
    EXPECT_EQ(bind->mountId, 47);

    // In order: an empty line, no separator, an id that is no number, a device without a colon, a
    // mount point that is not absolute, and nothing after the separator.
    for (const char *malformed : {"", "22 1 254:0 / / rw", "x 1 254:0 / / rw - ext4 /dev/vda rw",
             "22 1 254 / / rw - ext4 /dev/vda rw", "22 1 254:0 / relative rw - ext4 /dev/vda rw", "22 1 254:0 / / rw -"})
        EXPECT_FALSE(platform::parseMountInfoLine(malformed).has_value()) << malformed;
}

TEST(MountTable, NetworkVolumesNameTheirServer)
{
    // A colon splits server from path, except inside the brackets of an IPv6 address. An sshfs
    // path without a leading slash is relative to the login folder, so "host:projects" becomes
    // "/~/projects". An nfs source without a colon names no server and gives no URL.
    const struct {
        const char *type;
        const char *source;
        const char *url; // nullptr: a local volume
    } cases[] = {
        {"nfs", "fileserver:/export/home", "nfs://fileserver/export/home"},
        {"nfs4", "[2001:db8::1]:/data", "nfs://[2001:db8::1]/data"},
        {"cifs", "//winbox/Shared Docs", "smb://winbox/Shared%20Docs"},
        {"smb3", "\\\\winbox\\share", "smb://winbox/share"},
        {"fuse.sshfs", "me@host:/srv", "sftp://me@host/srv"},
        {"fuse.sshfs", "host:projects", "sftp://host/~/projects"},
        {"davfs", "https://dav.example.org/files", "https://dav.example.org/files"},
        {"ext4", "/dev/sda1", nullptr},
        {"nfs", "no-colon", nullptr},
    };
    for (const auto &c : cases) {
        MountedVolume volume;
        volume.type = QString::fromLatin1(c.type);
        volume.source = QString::fromLatin1(c.source);
        const std::optional<QUrl> url = platform::networkURLOfVolume(volume);
        if (!c.url) {
            EXPECT_FALSE(url.has_value()) << c.source;
            continue;
        }
        ASSERT_TRUE(url.has_value()) << c.source;
        // Compared fully encoded, because the default form would show %20 as a space.
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromLatin1(c.url)) << c.source;
    }
}

TEST(Volumes, EveryItemHasTheNumberOfItsMountForTheProcesssLife)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString file = scratch.makeFile("file");
    const FSVolumeRefNum scratchVolume = volumeOf(file);
    ASSERT_NE(scratchVolume, kFSInvalidVolumeRefNum);
    EXPECT_LT(scratchVolume, 0);
    EXPECT_EQ(volumeOf(scratch.path()), scratchVolume);
    EXPECT_EQ(volumeOf(file), scratchVolume) << "asked again";

    FSVolumeInfo info;
    FSVolumeRefNum actual = 0;
    FSRef root;
    // Index 0 with a number asks for that very volume; the walk below passes the invalid number
    // and an index instead.
    ASSERT_EQ(FSGetVolumeInfo(scratchVolume, 0, &actual, kFSVolInfoFSInfo | kFSVolInfoSizes, &info, nullptr, &root), noErr);
    EXPECT_EQ(actual, scratchVolume);
    EXPECT_GT(info.totalBytes, 0u);
    const std::optional<MountedVolume> mounted = platform::volumeWithRefNum(scratchVolume);
    ASSERT_TRUE(mounted.has_value());
    EXPECT_EQ(info.filesystemID, platform::fileSystemIDOfType(mounted->type));
    QString rootPath;
    ASSERT_EQ(FSRefMakePath(root, rootPath), noErr);
    // The root's ref must lead back to the mount point that the volume record names.
    EXPECT_EQ(rootPath, QFile::decodeName(mounted->mountPoint));

    QUrl url;
    ASSERT_EQ(FSCopyURLForVolume(scratchVolume, url), noErr);
    EXPECT_TRUE(url.isLocalFile());
    // The closing slash marks the URL as a folder, so relative names resolve inside it.
    EXPECT_TRUE(url.path().endsWith(u'/'));

    // The walk by index lists each volume once, under its own number.
    QList<FSVolumeRefNum> walked;
    // Indexes start at 1, and nsvErr after the last volume is the normal end of the walk, not a
    // failure.
    for (qsizetype index = 1;; ++index) {
        FSVolumeRefNum number = 0;
        const OSErr error = FSGetVolumeInfo(kFSInvalidVolumeRefNum, index, &number, kFSVolInfoNone, nullptr, nullptr, nullptr);
        if (error == nsvErr)
            break;
        ASSERT_EQ(error, noErr);
        EXPECT_FALSE(walked.contains(number)) << number;
        walked.append(number);
        // Keeps the loop from running forever should nsvErr never come.
        ASSERT_LT(index, 10000);
    }
    EXPECT_TRUE(walked.contains(scratchVolume));
    EXPECT_EQ(FSGetVolumeInfo(16191, 0, nullptr, kFSVolInfoFSInfo, &info, nullptr, nullptr), nsvErr);
}

TEST(Volumes, ASecondMountIsAVolumeOfItsOwnAndANewMountAtTheSamePlaceAnother)
{
    ScratchMount mount(ScratchMount::Kind::Tmpfs);
    if (!mount.isMounted())
        GTEST_SKIP() << mount.skipReason().toStdString();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement.
    QFile(mount.path("inside")).open(QIODevice::WriteOnly);

    const FSVolumeRefNum first = volumeOf(mount.path("inside"));
    ASSERT_NE(first, kFSInvalidVolumeRefNum);
    EXPECT_NE(first, volumeOf(scratch.path()));
    EXPECT_EQ(volumeOf(mount.path()), first) << "the mount's root folder is on it";
    FSVolumeInfo info;
    ASSERT_EQ(FSGetVolumeInfo(first, 0, nullptr, kFSVolInfoFSInfo, &info, nullptr, nullptr), noErr);
    EXPECT_EQ(info.filesystemID, kFileSystemIDLinux);
    HFSUniStr255 name;
    ASSERT_EQ(FSGetVolumeInfo(first, 0, nullptr, kFSVolInfoNone, nullptr, &name, nullptr), noErr);
    // The name is UTF-16 with a length, so it is built from that count and not up to a terminator.
    EXPECT_EQ(QString(reinterpret_cast<const QChar *>(name.unicode), name.length), QStringLiteral("mount"));

    // Unmounting comes between the two mounts, so the old number is tested first with nothing in
    // its place and then against a new mount.
    mount.unmount();
    EXPECT_EQ(FSGetVolumeInfo(first, 0, nullptr, kFSVolInfoFSInfo, &info, nullptr, nullptr), nsvErr)
        << "an unmounted volume's number names nothing";
    ScratchMount again(ScratchMount::Kind::Tmpfs);
    // An assertion and not a skip: the first mount worked, so this one has to work too.
    ASSERT_TRUE(again.isMounted());
    QFile(again.path("inside")).open(QIODevice::WriteOnly);
    EXPECT_NE(volumeOf(again.path("inside")), first) << "numbers are never handed out twice";
}

TEST(Volumes, ADOSVolumeIsKnownForOne)
{
    ScratchMount fat(ScratchMount::Kind::Fat);
    if (!fat.isMounted())
        GTEST_SKIP() << fat.skipReason().toStdString();
    QFile(fat.path("FILE.TXT")).open(QIODevice::WriteOnly);
    FSVolumeInfo info;
    ASSERT_EQ(FSGetVolumeInfo(volumeOf(fat.path("FILE.TXT")), 0, nullptr, kFSVolInfoFSInfo, &info, nullptr, nullptr), noErr);
    EXPECT_EQ(info.filesystemID, kFileSystemIDMSDOS);
    // Starts from a folder's path, while the checks by type in the next test start from a volume
    // record.
    EXPECT_TRUE(platform::isCaseInsensitiveFolder(QFile::encodeName(fat.path())));
}

TEST(Volumes, CaseIsIgnoredOnlyWhereTheFileSystemIgnoresIt)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    // Expects the scratch folder to lie on a file system that tells case apart.
    EXPECT_FALSE(platform::isCaseInsensitiveFolder(QFile::encodeName(scratch.path())));
    // A path that does not exist gives the same answer and not an error.
    EXPECT_FALSE(platform::isCaseInsensitiveFolder(QFile::encodeName(scratch.path("missing/below"))));
    // Only the type is filled in, so the answers below depend on nothing else.
    MountedVolume volume;
    for (const char *type : {"vfat", "exfat", "msdos", "hfsplus", "cifs"}) {
        volume.type = QString::fromLatin1(type);
        EXPECT_TRUE(platform::isCaseInsensitiveVolume(volume)) << type;
    }
    for (const char *type : {"ext4", "tmpfs", "btrfs", "nfs", "ntfs3"}) {
        volume.type = QString::fromLatin1(type);
        EXPECT_FALSE(platform::isCaseInsensitiveVolume(volume)) << type;
    }
    // Nothing in these tests sets up an online disk, so there is no host to report.
    EXPECT_FALSE(platform::onlineDiskHost().has_value());
}

} // namespace
