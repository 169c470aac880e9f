// Removing items: the reason of a failure, links removed as themselves, a
// folder swapped for a link in the middle of a removal never followed, and
// the deletion of a busy item once it is free.
#include "helpers/TNUtils/RemovalAndTrash.h"

#include "platform/testing/PrivateSessionTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

using namespace TNUtils;

// Uses lstat, which looks at a link and not at its target: a dangling link counts as existing, and
// a link to a folder counts even when only the link is in question.
bool existsAsItself(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Succeeds only if the file is new and every byte was written; a short write counts as failure.
bool makeFile(const QString &path, const QByteArray &content = "x")
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::NewOnly) && file.write(content) == content.size();
}

bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Every path of these tests lies in a temporary folder that is deleted with the fixture, so what a
// test leaves behind needs no cleaning up.
class Removal : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    QString path(const QString &relative) const { return m_folder.path() + u'/' + relative; }

private:
    QTemporaryDir m_folder;
};

TEST_F(Removal, FoldersGoWithWhatTheyHoldAndLinksGoAsThemselves)
{
    ASSERT_TRUE(makeFile(path(QStringLiteral("tree/a/b/c.txt"))));
    ASSERT_TRUE(makeFile(path(QStringLiteral("tree/.hidden"))));
    ASSERT_TRUE(makeFile(path(QStringLiteral("kept/inside.txt"))));
    // Two links lead to the same folder, one deep inside the tree and one removed by its own path.
    // A removal that entered either of them would delete kept/inside.txt, which the last check of
    // this group looks for.
    ASSERT_TRUE(makeLink(path(QStringLiteral("kept")), path(QStringLiteral("tree/a/to-kept"))));
    ASSERT_TRUE(makeLink(path(QStringLiteral("kept")), path(QStringLiteral("link"))));

    EXPECT_TRUE(tnRemoveFile(path(QStringLiteral("tree"))));
    EXPECT_FALSE(existsAsItself(path(QStringLiteral("tree"))));
    EXPECT_TRUE(tnRemoveFile(path(QStringLiteral("link"))));
    EXPECT_FALSE(existsAsItself(path(QStringLiteral("link"))));
    EXPECT_TRUE(existsAsItself(path(QStringLiteral("kept/inside.txt"))));

    // A dangling link is something to remove; a missing item is already gone.
    ASSERT_TRUE(makeLink(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling"))));
    // The target does not exist, so an existence check that follows links would take the path for
    // missing, report success and leave the link behind.
    EXPECT_TRUE(tnRemoveFileIfExists(path(QStringLiteral("dangling"))));
    EXPECT_FALSE(existsAsItself(path(QStringLiteral("dangling"))));
    EXPECT_TRUE(tnRemoveFileIfExists(path(QStringLiteral("missing"))));
}

TEST_F(Removal, AFailureSaysWhyAndWhatCannotBeDoneSafelyIsRefused)
{
    ASSERT_TRUE(makeFile(path(QStringLiteral("folder/file"))));
    struct Case {
        const char *name;
        QString path;
        // Only the beginning is compared, because what the system says about an item of /proc is
        // left open here.
        QString reasonStart;
    };
    // The percent sign in the name shows that the path reaches the message as plain text and is
    // not read as part of a format.
    const QString missing = path(QStringLiteral("100% missing"));
    const Case cases[] = {
        {"missing", missing, QStringLiteral("Could not remove “%1”: No such file or directory").arg(missing)},
        {"relative", QStringLiteral("folder/file"), QStringLiteral("Could not remove “folder/file”: the path is not absolute")},
        {"root", QStringLiteral("/"), QStringLiteral("Could not remove “/”: the root folder is never removed")},
        {"dot dot", path(QStringLiteral("folder/..")), QStringLiteral("Could not remove “%1”: the path does not name one item").arg(path(QStringLiteral("folder/..")))},
        {"system's own", QStringLiteral("/proc/self/status"), QStringLiteral("Could not remove “/proc/self/status”: ")},
    };
    for (const Case &c : cases) {
        // Both forms of the call must agree: where tnRemoveFile2 gives a reason, tnRemoveFile
        // returns false. The second call also shows that the first refusal changed nothing that
        // would let a repeat succeed.
        const std::optional<QString> reason = tnRemoveFile2(c.path);
        ASSERT_TRUE(reason) << c.name;
        EXPECT_TRUE(reason->startsWith(c.reasonStart)) << c.name << ": " << reason->toStdString();
        EXPECT_FALSE(tnRemoveFile(c.path)) << c.name;
    }
    // The path ending in ".." leads to the temporary folder itself. Had it been followed, this
    // file would be gone with everything else.
    EXPECT_TRUE(existsAsItself(path(QStringLiteral("folder/file"))));
    // Success is the absence of a reason, so the result compared with is nullopt.
    EXPECT_EQ(tnRemoveFile2(path(QStringLiteral("folder"))), std::nullopt);
    EXPECT_FALSE(existsAsItself(path(QStringLiteral("folder"))));
}

TEST_F(Removal, EveryElementIsTriedAndNullsAreSkipped)
{
    ASSERT_TRUE(makeFile(path(QStringLiteral("one"))));
    ASSERT_TRUE(makeFile(path(QStringLiteral("three"))));
    // The second cannot be removed; the third still is.
    EXPECT_FALSE(tnRemoveFiles({path(QStringLiteral("one")), QVariant(), QStringLiteral("/proc/self/status"),
                                path(QStringLiteral("./three"))}));
    // The false result above comes from the /proc item alone. The null is passed over, and
    // "./three" still names one item, because a single dot in the middle of a path does not change
    // where it leads.
    EXPECT_FALSE(existsAsItself(path(QStringLiteral("one"))));
    EXPECT_FALSE(existsAsItself(path(QStringLiteral("three"))));
    // A null and a missing item are both no failure, so a list made of nothing else succeeds.
    EXPECT_TRUE(tnRemoveFiles({QVariant(), path(QStringLiteral("missing"))}));
}

// Calls back for each path the removal comes to.
class ObservingHandler : public TNFileManagerHandler
{
public:
    explicit ObservingHandler(std::function<void(const QString &)> onPath) : m_onPath(std::move(onPath)) {}
    // Runs inside the removal, on its own thread of control, so a test can change the tree at an
    // exact point without timing or a second process.
    void fileManagerWillProcessPath(const QString &path) override { m_onPath(path); }

private:
    std::function<void(const QString &)> m_onPath;
};

// Checks that the removal holds on to the folder it has entered instead of finding it again by its
// path, which may lead elsewhere by then.
TEST_F(Removal, AFolderSwappedForALinkDuringTheRemovalIsNeverFollowed)
{
    const QString victim = path(QStringLiteral("victim"));
    ASSERT_TRUE(makeFile(victim + QStringLiteral("/x")));
    ASSERT_TRUE(makeFile(victim + QStringLiteral("/y")));
    // The names x and y are the same as in the victim, so a removal that went by path would find
    // matching files there and delete them.
    const QString folder = path(QStringLiteral("tree/a"));
    ASSERT_TRUE(makeFile(folder + QStringLiteral("/x")));
    ASSERT_TRUE(makeFile(folder + QStringLiteral("/y")));

    // Once the removal has entered tree/a, tree/a becomes a link to the
    // victim: a removal that looked paths up again would now empty the
    // victim.
    bool swapped = false;
    // The first path below tree/a, be it x or y, sets off the swap: tree/a is renamed to
    // tree/a-moved and a link to the victim takes its name. The flag becomes true only when both
    // steps worked, and then keeps the swap from being done twice.
    ObservingHandler handler([&](const QString &processed) {
        if (!swapped && processed.startsWith(folder + u'/'))
            swapped = QDir().rename(folder, path(QStringLiteral("tree/a-moved"))) && makeLink(victim, folder);
    });
    EXPECT_FALSE(removeFileAtPath(path(QStringLiteral("tree")), &handler));
    // Without this check the test would prove nothing if the swap had failed, since the victim
    // would then never have been in reach.
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(existsAsItself(victim + QStringLiteral("/x")));
    EXPECT_TRUE(existsAsItself(victim + QStringLiteral("/y")));
    // The folder it had entered was emptied where it now lies; the link in
    // its old place is no folder to remove, which the error says.
    EXPECT_FALSE(existsAsItself(path(QStringLiteral("tree/a-moved/x"))));
    EXPECT_FALSE(existsAsItself(path(QStringLiteral("tree/a-moved/y"))));
    ASSERT_TRUE(handler.errorInfo());
    // The error names the path as the removal first knew it, although the folder once found there
    // is now called tree/a-moved.
    EXPECT_EQ(handler.errorInfo()->value(QStringLiteral("Path")).toString(), folder);
}

class BusyDeletion : public platform::testing::PrivateSessionTest
{
};

TEST_F(BusyDeletion, AMountPointIsDeletedOnceItIsUnmounted)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString mountPoint = folder.path() + QStringLiteral("/mounted");
    // The folder is made before the mount and becomes the mount point. The system refuses to
    // remove it with "busy" as long as something is mounted on it.
    ASSERT_TRUE(QDir().mkdir(mountPoint));
    if (::mount("none", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting is not allowed here";
    QObject target;
    tnRemovePathAfterNotBusy(&target, mountPoint);
    // Busy: still there, with a retry pending.
    EXPECT_TRUE(existsAsItself(mountPoint));
    // This has to come before the wait, for no retry can succeed while the mount lasts. A failure
    // ends the test here instead of after a useless wait.
    ASSERT_EQ(::umount(QFile::encodeName(mountPoint).constData()), 0);
    // The deletion comes with a later retry and not with the unmounting, so the test waits for it;
    // ten seconds is the limit, not the expected time.
    EXPECT_TRUE(waitUntil([&] { return !existsAsItself(mountPoint); }, std::chrono::seconds(10)));
}

} // namespace
