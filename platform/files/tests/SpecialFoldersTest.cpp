/*
 * Checks where per-user and per-volume folders are found, with which mode they are made and which
 * error a refusal gives. Lookups go through FSFindFolder, which fills an FSRef and returns a code,
 * and through findFolderPath, which returns an optional path. The fixture first points HOME,
 * XDG_RUNTIME_DIR and TMPDIR into a scratch folder, so expected paths are built from that folder.
 * One test unsets the runtime folder to reach the fallback, another asks by the volume number of a
 * freshly mounted tmpfs.
 */
#include "platform/files/SpecialFolders.h"

#include "platform/files/FileManagerErrors.h"
#include "platform/files/Volumes.h"
#include "platform/files/tests/ScratchFolder.h"
#include "platform/files/tests/ScratchMount.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a link reports its own mode and not its target's. A failed call gives 0, which
// cannot pass for 0700.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// Each test case runs in a process of its own, so the environment it sets
// is its own.
class SpecialFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.isValid());
        qputenv("HOME", QFile::encodeName(m_scratch.makeFolder("home")));
        const QString runtime = m_scratch.makeFolder("runtime");
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TMPDIR", QFile::encodeName(m_scratch.makeFolder("tmp")));
    }
    ScratchFolder m_scratch;
};

TEST_F(SpecialFoldersTest, TheUsersFoldersAreMadeWhenAskedAndPrivate)
{
    const struct {
        OSType type;
        const char *relative;
    } cases[] = {
        {kDomainLibraryFolderType, "home/Library"},
        {kLogsFolderType, "home/Library/Logs"},
        {kTemporaryFolderType, "runtime/TemporaryItems"},
    };
    for (const auto &c : cases) {
        FSRef ref;
        // Must come before the call that creates: it shows that a lookup alone makes nothing and
        // leaves the ref empty.
        EXPECT_EQ(FSFindFolder(kUserDomain, c.type, false, ref), fnfErr) << c.relative;
        EXPECT_EQ(ref, FSRef {});
        ASSERT_EQ(FSFindFolder(kUserDomain, c.type, true, ref), noErr) << c.relative;
        QString path;
        ASSERT_EQ(FSRefMakePath(ref, path), noErr);
        EXPECT_EQ(path, m_scratch.path(QString::fromLatin1(c.relative)));
        // The mask drops the file type bits: 040700 & 0777 is 0700.
        EXPECT_EQ(modeOf(path) & 0777, 0700u) << c.relative;
        // Now that the folder exists, a lookup without creation finds it, and kOnAppropriateDisk
        // leads to the same place as kUserDomain.
        EXPECT_EQ(platform::findFolderPath(kOnAppropriateDisk, c.type, false), path) << c.relative;
    }
    EXPECT_EQ(NSTemporaryDirectory(), m_scratch.path("tmp"));
    FSRef ref;
    EXPECT_EQ(FSFindFolder(kUserDomain, fourCharCode("xxxx"), true, ref), paramErr);
}

TEST_F(SpecialFoldersTest, WithoutARuntimeFolderTemporaryItemsAreTheUsersOwnInTheTemporaryDirectory)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString expected = m_scratch.path(QStringLiteral("tmp/TemporaryItems-%1").arg(::geteuid()));
    EXPECT_EQ(platform::findFolderPath(kUserDomain, kTemporaryFolderType, true), expected);

    // A folder of that name that is open to others, or a link, is refused.
    ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0777), 0);
    EXPECT_FALSE(platform::findFolderPath(kUserDomain, kTemporaryFolderType, true).has_value());
    // The folder has to go first, since symlink fails on a name that exists.
    ASSERT_TRUE(QDir(expected).removeRecursively());
    m_scratch.makeFolder("elsewhere");
    ASSERT_EQ(::symlink(QFile::encodeName(m_scratch.path("elsewhere")).constData(), QFile::encodeName(expected).constData()), 0);
    FSRef ref;
    // findFolderPath can only say that there is no folder; the FSRef call also tells why.
    EXPECT_EQ(FSFindFolder(kUserDomain, kTemporaryFolderType, true, ref), permErr);
}

TEST_F(SpecialFoldersTest, AnotherVolumeHasTemporaryItemsOfItsOwn)
{
    ScratchMount tmpfs(ScratchMount::Kind::Tmpfs);
    if (!tmpfs.isMounted())
        GTEST_SKIP() << tmpfs.skipReason().toStdString();
    const std::optional<platform::MountedVolume> volume = platform::volumeOfItem(QFile::encodeName(tmpfs.path()), platform::FinalLink::Follow);
    ASSERT_TRUE(volume.has_value());
    // The volume's number goes where the other tests pass a domain.
    const std::optional<QString> folder = platform::findFolderPath(volume->refNum, kTemporaryFolderType, true);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, tmpfs.path(QStringLiteral(".TemporaryItems-%1").arg(::geteuid())));
    EXPECT_EQ(modeOf(*folder) & 0777, 0700u);
    EXPECT_FALSE(platform::findFolderPath(volume->refNum, kLogsFolderType, true).has_value()) << "only temporary items";
}

} // namespace
