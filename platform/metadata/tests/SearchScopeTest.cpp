/*
 * Checks how the folders to search are chosen, one step at a time: mount table text is parsed into
 * entries, each entry is judged by type and mount point, and the entries are combined with an
 * optional list of folders into roots and mount points. The last test covers reading that folder
 * list from the environment. The steps are tested apart on fixed input, so the machine's real
 * mounts play no part.
 */
#include "platform/metadata/SearchScope.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

using platform::MountEntry;

TEST(SearchScope, ReadsMountPointsAndTypesFromMountInfo)
{
    // The number of fields before the lone "-" varies from row to row, so the type has to be found
    // from that separator. Octal escapes in a mount point are decoded: \040 is a space and \134 a
    // backslash. The last two rows yield no entry, the final one because it has no separator.
    const char *text =
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
        "88 27 0:45 / /media/My\\040Disk\\134x rw master:2 shared:7 - vfat /dev/sdb1 rw\n"
        "89 27 0:46 /sub /srv/share rw - fuse.sshfs user@host:/ rw\n"
        "not a mount line\n"
        "90 27 0:47 / /broken rw\n";
    const std::vector<MountEntry> expected = {
        {"/", "ext4"},
        {"/proc", "proc"},
        {"/media/My Disk\\x", "vfat"},
        {"/srv/share", "fuse.sshfs"},
    };
    EXPECT_EQ(platform::parseMountInfo(text), expected);
}

TEST(SearchScope, SearchesLocalFileSystemsThatHoldFiles)
{
    struct Case {
        MountEntry mount;
        bool searched;
    };
    // Neither field decides alone: tmpfs is searched at /tmp but not at /dev/shm, and /run/media
    // is searched while /run/user is not.
    const Case cases[] = {
        {{"/", "ext4"}, true},
        {{"/", "overlay"}, true}, // a container's own root
        {{"/home", "btrfs"}, true},
        {{"/run/media/me/USB", "vfat"}, true}, // removable drives mount under /run
        {{"/media/win", "fuseblk"}, true},     // a disk driven through FUSE
        {{"/snap/core/1", "squashfs"}, true},
        {{"/tmp", "tmpfs"}, true},
        {{"/dev/shm", "tmpfs"}, false},
        {{"/run/user/1000", "tmpfs"}, false},
        {{"/sys/fs/cgroup", "tmpfs"}, false},
        {{"/proc", "proc"}, false},
        {{"/sys", "sysfs"}, false},
        {{"/dev", "devtmpfs"}, false},
        {{"/sys/fs/cgroup/cpu", "cgroup"}, false},
        {{"/sys/fs/cgroup/unified", "cgroup2"}, false},
        {{"/net", "autofs"}, false},
        {{"/mnt/nas", "nfs4"}, false},
        {{"/mnt/win", "cifs"}, false},
        {{"/mnt/host", "9p"}, false},
        {{"/home/me/remote", "fuse.sshfs"}, false},
        {{"/run/user/1000/gvfs", "fuse.gvfsd-fuse"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mount.mountPoint + " " + c.mount.type);
        EXPECT_EQ(platform::isSearchedFileSystem(c.mount), c.searched);
    }
}

// Shared by the two scope tests below. The two mounts under /tmp/work differ in that xfs is
// searched and nfs4 is not.
const std::vector<MountEntry> kMounts = {
    {"/", "ext4"},        {"/proc", "proc"},          {"/home", "ext4"},
    {"/home", "ext4"}, // mounted over: one walk is enough
    {"/tmp", "tmpfs"},    {"/tmp/work/nfs", "nfs4"}, {"/tmp/work/disk", "xfs"},
    {"/dev/shm", "tmpfs"},
};

TEST(SearchScope, WholeComputerIsEverySearchedMount)
{
    // An empty folder list means no narrowing.
    const platform::SearchScope scope = platform::makeSearchScope(kMounts, {});
    EXPECT_EQ(scope.roots, (std::vector<std::string>{"/", "/home", "/tmp", "/tmp/work/disk"}));
    // A walk enters no mount from its parent: each is walked on its own or not at all.
    for (const MountEntry &mount : kMounts)
        EXPECT_TRUE(scope.mountPoints.contains(mount.mountPoint)) << mount.mountPoint;
}

TEST(SearchScope, FoldersNarrowTheScopeAndKeepTheirSearchedMounts)
{
    const platform::SearchScope scope =
        platform::makeSearchScope(kMounts, {"/tmp/work", "/tmp/work/inner", "/srv", "/tmpfiles"});
    // The roots come out sorted. /tmp/work/inner is already covered by /tmp/work, while
    // /tmp/work/disk is added because a walk of its parent would not enter it.
    EXPECT_EQ(scope.roots, (std::vector<std::string>{"/srv", "/tmp/work", "/tmp/work/disk", "/tmpfiles"}));
    // The unsearched mount is no root but must stay listed, or the walk of /tmp/work would enter
    // it.
    EXPECT_TRUE(scope.mountPoints.contains("/tmp/work/nfs"));
}

TEST(SearchScope, FoldersComeFromTheEnvironmentCleaned)
{
    // The variable belongs to the whole process, so its value is kept and put back at the end.
    const QByteArray saved = qgetenv("PLATFORM_METADATA_SCOPE");
    qputenv("PLATFORM_METADATA_SCOPE", "/a/b/:relative::/c/../d//e:/");
    // The relative and the empty entry are dropped, the others keep their given order, and
    // "/c/../d//e" becomes "/d/e".
    EXPECT_EQ(platform::scopeFoldersFromEnvironment(), (std::vector<std::string>{"/a/b", "/d/e", "/"}));
    qunsetenv("PLATFORM_METADATA_SCOPE");
    EXPECT_TRUE(platform::scopeFoldersFromEnvironment().empty());
    if (!saved.isNull())
        qputenv("PLATFORM_METADATA_SCOPE", saved);
}

} // namespace
