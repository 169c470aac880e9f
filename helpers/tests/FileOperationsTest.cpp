// The file operations on real files: renames that never overwrite (and a
// change of case alone, through a free name on a disk that ignores case),
// unique folders, copies that never destroy their source, moves refused
// without loss, exchanges, protection, dates and attributes from a model.
#include "helpers/TNUtils/ExtendedAttributes.h"
#include "helpers/TNUtils/FileOperations.h"
#include "helpers/TNUtils/FinderInformation.h"
#include "platform/files/CatalogInfo.h"
#include "platform/foundation/PathStandardization.h"

#include "platform/files/tests/ScratchFolder.h"
#include "platform/files/tests/ScratchMount.h"
#include "platform/files/tests/WithoutPermissionOverrides.h"

#include "platform/files/tests/QtPrinters.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace TNUtils;

// A file that cannot be opened gives a marker instead of no bytes, so that it never passes for an
// empty file in a comparison.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Asks about the item itself and follows no link, so a link whose target is gone still counts as
// existing.
bool existsAsItself(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Keeps the permission bits with the set-id and sticky bits, and drops the file type. A missing
// item gives a value that no real mode equals.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// Hidden and special entries are listed too, so a temporary item left behind by an operation shows
// up. The order is by name with capitals before small letters, which the expected lists follow.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The texts end in Z, so the dates are in UTC and the time zone of the machine has no part in the
// tests.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Gives each test a scratch folder that also serves as the home folder for as long as the test
// runs.
class FileOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.isValid());
        // The scratch folder is the home, so the tilde shows in results.
        m_home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_scratch.path()));
    }
    // The environment belongs to the whole process, so the home must go back before another test
    // reads it.
    void TearDown() override { qputenv("HOME", m_home); }
    QString at(const QString &relative) const { return m_scratch.path(relative); }
    ScratchFolder m_scratch;
    QByteArray m_home;
};

// Keeping the extension puts the last suffix of the old name after the new name: "archive.tar.gz"
// becomes "backup.gz", not "backup.tar.gz". A leading dot starts no extension, so ".profile" gives
// plain "settings". A rename to the name the item already has succeeds.
TEST_F(FileOperationsTest, RenamesGiveTheNewPathAndNeverOverwrite)
{
    const struct {
        const char *name;
        const char *newName;
        bool keepExtension;
        // The new path with the home written as a tilde, or no value when the rename was refused.
        std::optional<QString> result;
        QStringList after;
    } cases[] = {
        {"notes.txt", "Notes", true, QStringLiteral("~/Notes.txt"), {"Notes.txt", "other"}},
        {"notes.txt", "summary", false, QStringLiteral("~/summary"), {"other", "summary"}},
        {"notes.txt", "summary", true, QStringLiteral("~/summary.txt"), {"other", "summary.txt"}},
        {"archive.tar.gz", "backup", true, QStringLiteral("~/backup.gz"), {"backup.gz", "other"}},
        {".profile", "settings", true, QStringLiteral("~/settings"), {"other", "settings"}},
        {"notes.txt", "notes", true, QStringLiteral("~/notes.txt"), {"notes.txt", "other"}},
        // Another item already has the name: nothing changes.
        {"notes.txt", "other", false, std::nullopt, {"notes.txt", "other"}},
        // Not one name.
        {"notes.txt", "../escaped", false, std::nullopt, {"notes.txt", "other"}},
        {"notes.txt", "sub/name", false, std::nullopt, {"notes.txt", "other"}},
        {"notes.txt", "..", false, std::nullopt, {"notes.txt", "other"}},
        {"notes.txt", ".", false, std::nullopt, {"notes.txt", "other"}},
        {"notes.txt", "", false, std::nullopt, {"notes.txt", "other"}},
    };
    for (const auto &c : cases) {
        const QString folder = m_scratch.path();
        // Every row uses the same folder, so what the row before left has to go first.
        for (const QString &name : namesIn(folder))
            ASSERT_TRUE(QFile::remove(folder + u'/' + name));
        const QString item = m_scratch.makeFile(QString::fromUtf8(c.name), "the item");
        ASSERT_FALSE(m_scratch.makeFile(QStringLiteral("other"), "other").isEmpty());
        const std::string label = std::string(c.name) + " -> " + c.newName;

        EXPECT_EQ(tnRenameTo(item, QString::fromUtf8(c.newName), c.keepExtension), c.result) << label;
        EXPECT_EQ(namesIn(folder), c.after) << label;
        EXPECT_EQ(contentOf(folder + QStringLiteral("/other")), "other") << label;
        if (c.result) {
            // File functions do not know the tilde, so the result is expanded before it is opened.
            EXPECT_EQ(contentOf(stringByExpandingTildeInPath(*c.result)), "the item") << label;
        }
    }
    EXPECT_EQ(tnRenameTo(at("absent"), QStringLiteral("x"), false), std::nullopt);
}

// Needs a disk where the two spellings are two files. There a change of case is an ordinary rename
// onto a taken name: "Notes" with the kept extension is "Notes.txt", which belongs to the other
// file.
TEST_F(FileOperationsTest, AChangeOfCaseOnADiskWithTwoNamesNeverReplacesTheOther)
{
    const QString lower = m_scratch.makeFile(QStringLiteral("notes.txt"), "lower");
    const QString upper = m_scratch.makeFile(QStringLiteral("Notes.txt"), "upper");
    EXPECT_EQ(tnRenameTo(lower, QStringLiteral("Notes"), true), std::nullopt);
    EXPECT_EQ(contentOf(lower), "lower");
    EXPECT_EQ(contentOf(upper), "upper");
}

TEST(FileOperationsOnDOS, AChangeOfCaseGoesThroughAFreeNameWhereCaseIsIgnored)
{
    // The mount may not be possible for this process, in which case the test is skipped and not
    // failed.
    ScratchMount fat(ScratchMount::Kind::Fat);
    if (!fat.isMounted())
        GTEST_SKIP() << fat.skipReason().toStdString();
    QFile file(fat.path("notes.txt"));
    // Opening only as a new file makes sure that the name was not there yet.
    ASSERT_TRUE(file.open(QIODevice::NewOnly));
    file.write("notes");
    file.close();
    // "Notes-1.txt" is taken, so the free name is "Notes-2.txt"; it is gone
    // again at the end.
    QFile taken(fat.path("Notes-1.txt"));
    ASSERT_TRUE(taken.open(QIODevice::NewOnly));
    taken.close();

    const std::optional<QString> renamed = tnRenameTo(fat.path("notes.txt"), QStringLiteral("Notes"), true);
    // The expected path goes through the same abbreviation as the result, so the test holds
    // whether or not the mount lies below the home folder.
    ASSERT_EQ(renamed, stringByAbbreviatingWithTildeInPath(fat.path("Notes.txt")));
    // The listing shows the new spelling, which a lookup by name could not: on this disk either
    // spelling finds the file.
    EXPECT_EQ(namesIn(fat.path()), (QStringList{"Notes-1.txt", "Notes.txt"}));
    EXPECT_EQ(contentOf(fat.path("Notes.txt")), "notes");
}

// Only the name is taken from the model; the item stays in its own folder and the model is not
// touched.
TEST_F(FileOperationsTest, RenamingToAnotherItemsNameTakesItsExactName)
{
    const QString item = m_scratch.makeFile(QStringLiteral("a/first"), "first");
    const QString model = m_scratch.makeFile(QStringLiteral("b/Named Like This"), "model");
    EXPECT_TRUE(tnRenameToNameOf(item, model));
    EXPECT_EQ(contentOf(at("a/Named Like This")), "first");
    // Its own folder already holds the name now.
    const QString second = m_scratch.makeFile(QStringLiteral("a/second"), "second");
    // The first file took the name above, so the second finds it in use and the rename is refused.
    EXPECT_FALSE(tnRenameToNameOf(second, model));
    EXPECT_EQ(contentOf(at("a/Named Like This")), "first");
    EXPECT_FALSE(tnRenameToNameOf(second, at("absent")));
}

// The number goes after the whole name, even after something that looks like an extension:
// "report.txt" leads to "report.txt-1". A file blocks a name just as a folder does, and a gap is
// filled, so "Work" and "Work-2" lead to "Work-1".
TEST_F(FileOperationsTest, UniqueFoldersTakeTheFirstFreeNumber)
{
    const struct {
        QStringList existing; // folders, or files when they end in ".txt"
        const char *asked;
        const char *made;
    } cases[] = {
        {{}, "Work", "Work"},
        {{"Work"}, "Work", "Work-1"},
        {{"Work", "Work-1"}, "Work", "Work-2"},
        {{"Work", "Work-2"}, "Work", "Work-1"},
        {{"my.folder"}, "my.folder", "my.folder-1"},
        {{"report.txt"}, "report.txt", "report.txt-1"},
    };
    int run = 0;
    for (const auto &c : cases) {
        // Each row works in a folder of its own, so that the items of one row cannot take the
        // names of another.
        const QString base = QStringLiteral("run%1/").arg(++run);
        ASSERT_FALSE(m_scratch.makeFolder(base).isEmpty());
        for (const QString &name : c.existing) {
            if (name.endsWith(QStringLiteral(".txt")))
                ASSERT_FALSE(m_scratch.makeFile(base + name).isEmpty());
            else
                ASSERT_FALSE(m_scratch.makeFolder(base + name).isEmpty());
        }
        const std::optional<QString> made = tnCreateUniqueFolder(at(base + QString::fromUtf8(c.asked)));
        // The path comes back in full, not with a tilde as it does from a rename.
        EXPECT_EQ(made, at(base + QString::fromUtf8(c.made))) << c.asked;
        if (made) {
            EXPECT_TRUE(QFileInfo(*made).isDir());
        }
    }
}

TEST_F(FileOperationsTest, AUniqueFolderEndsOnAnyFailureButAnExistingItem)
{
    // Every number would fail the same way: the attempts end at once.
    EXPECT_EQ(tnCreateUniqueFolder(at("missing parent/Work")), std::nullopt);
    // A name of 300 characters is past the usual limit of 255, and a number at its end would only
    // make it longer.
    EXPECT_EQ(tnCreateUniqueFolder(at(QString(300, u'n'))), std::nullopt);
    EXPECT_EQ(tnCreateUniqueFolder(QStringLiteral("relative")), std::nullopt);
    // The missing parent was not made on the way either.
    EXPECT_EQ(namesIn(m_scratch.path()), QStringList{});
}

// Root may write into a folder whatever its mode says, so the call has to run without those powers
// for the mode to count.
TEST_F(FileOperationsTest, AUniqueFolderNeedsAParentTheUserMayWrite)
{
    const QString locked = m_scratch.makeFolder(QStringLiteral("locked"));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    // Starts with a value, so that the empty result below can only come from the call.
    std::optional<QString> made = QStringLiteral("untried");
    {
        // Holds for this block only; the checks after it run with the usual permissions again.
        const WithoutPermissionOverrides asAnyUser;
        if (!asAnyUser.isEffective())
            GTEST_SKIP() << "cannot give up root's permission overrides";
        made = tnCreateUniqueFolder(locked + QStringLiteral("/Work"));
    }
    EXPECT_EQ(made, std::nullopt);
    EXPECT_EQ(namesIn(locked), QStringList{});
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST_F(FileOperationsTest, CreatingAFolderMakesEveryMissingLevel)
{
    EXPECT_TRUE(tnCreateFolder(at("one/two/three")));
    EXPECT_TRUE(QFileInfo(at("one/two/three")).isDir());
    // A folder that is already there counts as success, and a slash at the end makes no
    // difference.
    EXPECT_TRUE(tnCreateFolder(at("one/two/three/")));
    const QString file = m_scratch.makeFile(QStringLiteral("plain"));
    // A file where the folder should be is no folder.
    EXPECT_FALSE(tnCreateFolder(file));
    // A file in the middle of the path blocks the levels below it as well.
    EXPECT_FALSE(tnCreateFolder(file + QStringLiteral("/below")));
    EXPECT_FALSE(tnCreateFolder(QString()));
    EXPECT_FALSE(tnCreateFolder(QStringLiteral("relative/folder")));
    // A leading tilde is expanded to the home folder, so no folder named "~" appears.
    EXPECT_TRUE(tnCreateFolder(QStringLiteral("~/from home")));
    EXPECT_TRUE(QFileInfo(at("from home")).isDir());
}

// A taken name, a missing item and a missing folder are tried first, while the item must stay
// where it is. The last move uses that same item, which shows that the refusals cost nothing.
TEST_F(FileOperationsTest, MovesIntoAFolderAreRefusedWithoutLoss)
{
    const QString item = m_scratch.makeFile(QStringLiteral("item"), "moved");
    const QString folder = m_scratch.makeFolder(QStringLiteral("folder"));
    const QString clash = m_scratch.makeFile(QStringLiteral("full/item"), "kept");

    EXPECT_FALSE(tnMoveToFolder2(item, at("full")));
    EXPECT_EQ(contentOf(item), "moved");
    EXPECT_EQ(contentOf(clash), "kept");
    EXPECT_FALSE(tnMoveToFolder2(at("absent"), folder));
    EXPECT_FALSE(tnMoveToFolder2(item, at("absent")));

    EXPECT_TRUE(tnMoveToFolder2(item, folder));
    EXPECT_FALSE(existsAsItself(item));
    EXPECT_EQ(contentOf(at("folder/item")), "moved");
}

// A rename cannot cross file systems, so the move has to copy the whole tree and then remove the
// original.
TEST_F(FileOperationsTest, AMoveToAnotherVolumeCopiesThenRemoves)
{
    ScratchMount other(ScratchMount::Kind::Tmpfs);
    if (!other.isMounted())
        GTEST_SKIP() << other.skipReason().toStdString();
    m_scratch.makeFile(QStringLiteral("tree/a"), "a");
    m_scratch.makeFile(QStringLiteral("tree/sub/b"), "b");
    EXPECT_TRUE(tnMoveToFolder2(at("tree"), other.path()));
    EXPECT_FALSE(existsAsItself(at("tree")));
    EXPECT_EQ(contentOf(other.path("tree/a")), "a");
    EXPECT_EQ(contentOf(other.path("tree/sub/b")), "b");
}

// A locked file can be read but not removed, so the copy works and the removal after it fails. The
// copy must then go again, or the user would have the item twice after a move that reported
// failure.
TEST_F(FileOperationsTest, AMoveToAnotherVolumeWhoseOriginalCannotGoKeepsOneWholeItem)
{
    ScratchMount other(ScratchMount::Kind::Tmpfs);
    if (!other.isMounted())
        GTEST_SKIP() << other.skipReason().toStdString();
    const QString file = m_scratch.makeFile(QStringLiteral("locked"), "kept");
    // Here the last argument asks for the file to be locked, not only for its write bit to be
    // cleared. That takes a privilege and a file system that knows the flag, hence the skip.
    if (!tnPathSetNotWritable(file, false, true))
        GTEST_SKIP() << "this process may not lock files";
    EXPECT_FALSE(tnMoveToFolder2(file, other.path()));
    EXPECT_EQ(contentOf(file), "kept");
    EXPECT_EQ(namesIn(other.path()), QStringList{});
    // The file must be unlocked again, or the scratch folder could not be removed.
    EXPECT_TRUE(tnChangeFileAttributes(file, {{NSFileImmutable, false}}));
}

// A copy gives no value when it succeeds and a text with the reason when it fails, so a result
// that holds something means failure.
TEST_F(FileOperationsTest, CopyingToAPathKeepsContentsLinksAndModes)
{
    const QString file = m_scratch.makeFile(QStringLiteral("tree/file"), "data");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    m_scratch.makeFile(QStringLiteral("tree/sub/deep"), "deep");
    // The link holds a relative name. Copied as it is, it points to the file beside it in the
    // copy; a link resolved during the copy would lead back into the original tree.
    m_scratch.makeLink(QStringLiteral("tree/link"), QStringLiteral("file"));
    ASSERT_TRUE(tnSetExtendedAttributeData(file, QByteArray("value"), QStringLiteral("org.example.note")));

    EXPECT_EQ(tnCopyToPath(at("tree"), at("copy")), std::nullopt);
    EXPECT_EQ(contentOf(at("copy/file")), "data");
    EXPECT_EQ(contentOf(at("copy/sub/deep")), "deep");
    EXPECT_EQ(QFileInfo(at("copy/link")).symLinkTarget(), at("copy/file"));
    EXPECT_EQ(modeOf(at("copy/file")), mode_t(0640));
    EXPECT_EQ(tnExtendedAttributeDataForKey(at("copy/file"), QStringLiteral("org.example.note")), QByteArray("value"));

    // Something at the destination: a reason, and it stays as it was.
    const QString taken = m_scratch.makeFile(QStringLiteral("taken"), "taken");
    const std::optional<QString> reason = tnCopyToPath(file, taken);
    ASSERT_TRUE(reason);
    // The reason must name the item, so that the user can tell which one failed.
    EXPECT_TRUE(reason->contains(QStringLiteral("file"))) << reason->toStdString();
    EXPECT_EQ(contentOf(taken), "taken");
    EXPECT_TRUE(tnCopyToPath(at("absent"), at("nowhere")));
    EXPECT_FALSE(existsAsItself(at("nowhere")));
}

// The fork has 80 x 1024 = 81 920 bytes, more than the 65 536 that Linux allows for the value of
// one attribute. A copy that took only the attributes would lose it without a word, so the file is
// copied both by itself and inside a tree.
TEST_F(FileOperationsTest, ACopyKeepsAResourceForkTooLargeForOneAttribute)
{
    // Larger than any one Linux attribute: it lives in the companion.
    const QByteArray fork(80 * 1024, 'r');
    const QString file = m_scratch.makeFile(QStringLiteral("tree/forked"), "data");
    ASSERT_TRUE(tnSetExtendedAttributeData(file, fork, QStringLiteral("com.apple.ResourceFork")));
    ASSERT_TRUE(tnSetFinderFlagsOfPath(file, kIsStationery, kIsStationery));

    EXPECT_EQ(tnCopyToPath(file, at("single")), std::nullopt);
    EXPECT_EQ(tnExtendedAttributeDataForKey(at("single"), QStringLiteral("com.apple.ResourceFork")), fork);
    EXPECT_EQ(tnCopyToPath(at("tree"), at("whole")), std::nullopt);
    EXPECT_EQ(tnExtendedAttributeDataForKey(at("whole/forked"), QStringLiteral("com.apple.ResourceFork")), fork);
    // Starts at zero, so that the flag below can only come from the copy.
    quint16 flags = 0;
    ASSERT_TRUE(tnFinderFlagsOfPath(at("whole/forked"), &flags));
    // Only the one bit is tested, as other flags may be set beside it.
    EXPECT_TRUE(flags & kIsStationery);

    // Onto a file system without user attributes, into the companion.
    ScratchMount ramfs(ScratchMount::Kind::Ramfs);
    if (!ramfs.isMounted())
        GTEST_SKIP() << ramfs.skipReason().toStdString();
    EXPECT_EQ(tnCopyToPath(at("tree"), ramfs.path("tree")), std::nullopt);
    EXPECT_EQ(tnExtendedAttributeDataForKey(ramfs.path("tree/forked"), QStringLiteral("com.apple.ResourceFork")), fork);
    // Cleared once more, or the flag read from the first copy would stand for the second.
    flags = 0;
    ASSERT_TRUE(tnFinderFlagsOfPath(ramfs.path("tree/forked"), &flags));
    EXPECT_TRUE(flags & kIsStationery);
}

TEST_F(FileOperationsTest, AFailedCopyLeavesNothingAndReplacesNothing)
{
    m_scratch.makeFile(QStringLiteral("tree/a"), "a");
    m_scratch.makeFile(QStringLiteral("tree/sub/b"), "b");
    // A FIFO is not copied: the copy fails partway through the tree.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("tree/sub/z-pipe")).constData(), 0600), 0);

    const std::optional<QString> reason = tnCopyToPath(at("tree"), at("copy"));
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->contains(QStringLiteral("z-pipe"))) << reason->toStdString();
    // The copy had to fail inside the tree, so the folders and files already made must be gone as
    // well.
    EXPECT_FALSE(existsAsItself(at("copy")));

    const QString old = m_scratch.makeFile(QStringLiteral("destination/tree"), "old");
    // A replacement that fails must leave the old item, so the old item may go only when the new
    // one is complete.
    EXPECT_TRUE(tnCopyToFolder(at("tree"), at("destination")));
    EXPECT_EQ(contentOf(old), "old");
    // Nothing but the old item is left, so no half-made copy stays beside it under another name.
    EXPECT_EQ(namesIn(at("destination")), QStringList{"tree"});
}

// Copying into a folder replaces an item of the same name, unlike copying to a path, which refuses
// a taken one. The one thing it must never replace is the item being copied.
TEST_F(FileOperationsTest, CopyingIntoAFolderReplacesOnlyOtherItems)
{
    const QString item = m_scratch.makeFile(QStringLiteral("source/item"), "new");
    const QString old = m_scratch.makeFile(QStringLiteral("destination/item"), "old");

    EXPECT_EQ(tnCopyToFolder(item, at("destination")), std::nullopt);
    EXPECT_EQ(contentOf(old), "new");
    EXPECT_EQ(namesIn(at("destination")), QStringList{"item"});
    EXPECT_EQ(contentOf(item), "new");

    // The destination folder does not exist yet, and it is not made on the way. The last line
    // shows that a missing item gives the same text.
    EXPECT_EQ(tnCopyToFolder(item, at("empty")), QStringLiteral("Copy: Error-code = -43"));
    m_scratch.makeFolder(QStringLiteral("empty"));
    EXPECT_EQ(tnCopyToFolder(item, at("empty")), std::nullopt);
    EXPECT_EQ(contentOf(at("empty/item")), "new");

    // Into its own folder (under any spelling) the copy would replace the
    // item itself: refused, and the item is as it was.
    EXPECT_TRUE(tnCopyToFolder(item, at("source")));
    // The path goes through another folder and ends in a dot, so comparing the texts of the two
    // paths would not find that they are the same folder.
    EXPECT_TRUE(tnCopyToFolder(item, at("destination/../source/.")));
    EXPECT_EQ(contentOf(item), "new");
    EXPECT_EQ(namesIn(at("source")), QStringList{"item"});
    // A folder into itself would never end.
    EXPECT_TRUE(tnCopyToFolder(at("source"), at("source")));
    // The refusal comes before anything is made, so there is no half copy inside the folder.
    EXPECT_EQ(namesIn(at("source")), QStringList{"item"});
    EXPECT_EQ(tnCopyToFolder(at("absent"), at("empty")), QStringLiteral("Copy: Error-code = -43"));
}

TEST_F(FileOperationsTest, ACopyNeverReplacesAFolderThatHoldsTheItem)
{
    // "X/Project/Project" copied into "X" meets an item of its name there:
    // its own parent, which holds the user's other files too.
    m_scratch.makeFile(QStringLiteral("X/Project/Project/inner"), "inner");
    // This file is not part of the item being copied. It would be lost if the parent were
    // replaced.
    m_scratch.makeFile(QStringLiteral("X/Project/notes"), "notes");
    m_scratch.makeFile(QStringLiteral("X/Project/deeper/Project/inner"), "deeper");
    m_scratch.makeLink(QStringLiteral("X link"), at("X"));
    m_scratch.makeLink(QStringLiteral("Project link"), at("X/Project"));
    // The destination is written plainly, with a slash, through dot-dot and through a link, and
    // one item is reached through a link. In the last row the item of the same name is two levels
    // up: copying X/Project/deeper/Project into X would replace X/Project, which holds it.
    const struct {
        const char *item;
        const char *destination;
    } cases[] = {
        {"X/Project/Project", "X"},
        {"X/Project/Project", "X/"},
        {"X/Project/Project", "X/Project/.."},
        {"X/Project/Project", "X link"},
        {"Project link/Project", "X"},
        {"X/Project/deeper/Project", "X"}, // the grandparent
    };
    for (const auto &c : cases) {
        const std::string label = std::string(c.item) + " into " + c.destination;
        EXPECT_EQ(tnCopyToFolder(at(QString::fromUtf8(c.item)), at(QString::fromUtf8(c.destination))),
            QStringLiteral("Copy: Error-code = -48")) << label;
        // The tree is built once for all the rows, so each row checks all of it; damage done by
        // one would spoil the next.
        EXPECT_EQ(namesIn(at("X")), QStringList{"Project"}) << label;
        EXPECT_EQ(namesIn(at("X/Project")), (QStringList{"Project", "deeper", "notes"})) << label;
        EXPECT_EQ(contentOf(at("X/Project/notes")), "notes") << label;
        EXPECT_EQ(contentOf(at("X/Project/Project/inner")), "inner") << label;
        EXPECT_EQ(contentOf(at("X/Project/deeper/Project/inner")), "deeper") << label;
    }
    // Beside the folder that holds it, an item of the same name is only
    // another item, and is replaced.
    m_scratch.makeFile(QStringLiteral("Y/Project"), "other");
    EXPECT_EQ(tnCopyToFolder(at("X/Project/Project"), at("Y")), std::nullopt);
    // The old item was a file and the new one is a folder, so replacing does not need the two to
    // be of one kind.
    EXPECT_EQ(contentOf(at("Y/Project/inner")), "inner");
}

// A name of 255 bytes is the longest most file systems take. A temporary name made by adding
// something to it would be refused, so the replacement must get along without one.
TEST_F(FileOperationsTest, AnItemWithTheLongestNameIsReplacedToo)
{
    const QString name(255, u'n');
    const QString item = m_scratch.makeFile(QStringLiteral("source/") + name, "new");
    ASSERT_FALSE(item.isEmpty()) << "this file system takes no name of 255 bytes";
    m_scratch.makeFile(QStringLiteral("destination/") + name, "old");
    EXPECT_EQ(tnCopyToFolder(item, at("destination")), std::nullopt);
    EXPECT_EQ(contentOf(at(QStringLiteral("destination/") + name)), "new");
    EXPECT_EQ(namesIn(at("destination")), QStringList{name});
}

// The contents change places while both names stay. Only two existing files can be exchanged, and
// a refusal leaves both as they were after the first exchange.
TEST_F(FileOperationsTest, AnExchangeKeepsBothContents)
{
    const QString first = m_scratch.makeFile(QStringLiteral("first"), "one");
    const QString second = m_scratch.makeFile(QStringLiteral("second"), "two");
    EXPECT_TRUE(tnExchangeFileWith(first, second));
    EXPECT_EQ(contentOf(first), "two");
    EXPECT_EQ(contentOf(second), "one");
    const QString folder = m_scratch.makeFolder(QStringLiteral("folder"));
    EXPECT_FALSE(tnExchangeFileWith(first, folder));
    EXPECT_FALSE(tnExchangeFileWith(first, at("absent")));
    EXPECT_EQ(contentOf(first), "two");
    EXPECT_EQ(contentOf(second), "one");
}

// Only the bit 0200 goes, so 0666 becomes 0466 and the group and the others may still write.
// Without the request nothing changes: a mode that already lacks the bit does not get it back.
TEST_F(FileOperationsTest, NotWritableClearsOnlyTheOwnersWriteBit)
{
    const struct {
        mode_t before;
        bool notWritable;
        mode_t after;
    } cases[] = {
        {0666, true, 0466},
        {0644, true, 0444},
        {0444, true, 0444}, // never adds a protection back
        {0666, false, 0666},
    };
    for (const auto &c : cases) {
        // The mode 0666 occurs in two rows, so the name carries the wish as well: "file666y" and
        // "file666n".
        const QString file = m_scratch.makeFile(QStringLiteral("file%1").arg(c.before, 0, 8) + (c.notWritable ? "y" : "n"));
        // The mode is set afterwards, because the mask of the process would take bits away when
        // the file is made.
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.before), 0);
        EXPECT_TRUE(tnPathSetNotWritable(file, c.notWritable, false));
        EXPECT_EQ(modeOf(file), c.after) << std::oct << c.before;
    }
    // A missing file is a failure even when nothing was to be changed.
    EXPECT_FALSE(tnPathSetNotWritable(at("absent"), false, false));
}

// A date without a value means that it is left alone. The four rows cover each date by itself,
// both, and neither.
TEST_F(FileOperationsTest, OnlyTheRequestedDateChanges)
{
    const QDateTime modified = utc("2001-02-03T04:05:06Z");
    const QDateTime created = utc("1999-12-31T23:59:58Z");
    const struct {
        std::optional<QDateTime> modification;
        std::optional<QDateTime> creation;
    } cases[] = {
        {modified, std::nullopt},
        {std::nullopt, created},
        {modified, created},
        {std::nullopt, std::nullopt},
    };
    int run = 0;
    for (const auto &c : cases) {
        const QString file = m_scratch.makeFile(QStringLiteral("dated%1").arg(++run));
        // Read before the change, so that the date not asked for can be compared with what it was.
        const std::optional<QVariantMap> before = tnFileAttributesOfPath(file);
        ASSERT_TRUE(before);
        EXPECT_TRUE(tnSetFileModificationDate(file, c.modification, c.creation));
        const std::optional<QVariantMap> after = tnFileAttributesOfPath(file);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->value(NSFileModificationDate), c.modification ? QVariant(*c.modification) : before->value(NSFileModificationDate)) << run;
        EXPECT_EQ(after->value(NSFileCreationDate), c.creation ? QVariant(*c.creation) : before->value(NSFileCreationDate)) << run;
        // The two ways to ask for the modification date must agree.
        EXPECT_EQ(tnModificationDateOfPath(file), after->value(NSFileModificationDate).toDateTime());
    }
    EXPECT_FALSE(tnSetFileModificationDate(at("absent"), std::nullopt, std::nullopt));
    // A date that is given but invalid is refused; it is not taken for one left out.
    EXPECT_FALSE(tnSetFileModificationDate(at("dated1"), QDateTime(), std::nullopt));
    // A link's own date, never its target's.
    const QString link = m_scratch.makeLink(QStringLiteral("link"), at("dated2"));
    // The second row changed only the creation date of this file, so its modification date differs
    // from the one the link gets.
    const std::optional<QDateTime> target = tnModificationDateOfPath(at("dated2"));
    EXPECT_TRUE(tnSetFileModificationDate(link, modified, std::nullopt));
    EXPECT_EQ(tnModificationDateOfPath(link), modified);
    EXPECT_EQ(tnModificationDateOfPath(at("dated2")), target);
}

TEST(FileOperationDates, CatalogDatesConvertBothWays)
{
    // The first date is where catalog dates begin, the second has half a second to keep, and the
    // third lies past January 2038, where signed 32-bit seconds since 1970 end.
    const QDateTime dates[] = {utc("1904-01-01T00:00:00Z"), utc("2001-02-03T04:05:06.500Z"), utc("2040-01-01T00:00:00Z")};
    for (const QDateTime &date : dates) {
        UTCDateTime catalog;
        ASSERT_TRUE(tnUTCDateTime(date, &catalog));
        EXPECT_EQ(tnDateWithUTCDateTime(catalog), date);
    }
    UTCDateTime catalog;
    // One second before the beginning has no unsigned count of seconds, so it is refused instead
    // of wrapping to a late date.
    EXPECT_FALSE(tnUTCDateTime(utc("1903-12-31T23:59:59Z"), &catalog));
    EXPECT_FALSE(tnUTCDateTime(QDateTime(), &catalog));
}

// The two paths are walked level by level from their ends, so made/a takes its attributes from
// model/a and made/a/b from model/a/b.
TEST_F(FileOperationsTest, FoldersAreMadeWithTheModelsAttributesAtEachLevel)
{
    const QString model = m_scratch.makeFolder(QStringLiteral("model/a/b"));
    ASSERT_EQ(::chmod(QFile::encodeName(at("model/a")).constData(), 0750), 0);
    // Differs from the mode one level up, so a mix-up of the levels would show.
    ASSERT_EQ(::chmod(QFile::encodeName(model).constData(), 0700), 0);
    const QDateTime date = utc("2010-10-10T10:10:10Z");
    ASSERT_TRUE(tnSetFileModificationDate(model, date, std::nullopt));
    m_scratch.makeFolder(QStringLiteral("made"));

    // The last key is not among the attributes of a file; it is passed over and does not make the
    // call fail.
    const QStringList keys{NSFilePosixPermissions, NSFileModificationDate, QStringLiteral("NSFileNotKept")};
    EXPECT_TRUE(tnCreateFolderWithAttributes(at("made/a/b"), keys, model));
    EXPECT_EQ(modeOf(at("made/a")), mode_t(0750));
    EXPECT_EQ(modeOf(at("made/a/b")), mode_t(0700));
    // The innermost keeps its date (making b has since touched a's).
    EXPECT_EQ(tnModificationDateOfPath(at("made/a/b")), date);

    // This form takes no list of keys. The folder "other" does not exist beforehand, unlike "made"
    // above.
    EXPECT_TRUE(tnCreateFolderWithAttributesFrom(at("other/a/b"), model));
    EXPECT_EQ(modeOf(at("other/a")), mode_t(0750));
    EXPECT_EQ(modeOf(at("other/a/b")), mode_t(0700));
    // Without a model at that level nothing is made.
    EXPECT_FALSE(tnCreateFolderWithAttributes(at("third/x"), keys, at("absent/x")));
    // The check of the model comes before the first folder is made, so a failure leaves no outer
    // level behind.
    EXPECT_FALSE(existsAsItself(at("third")));

    // A file where a folder should be is no folder, at any level.
    const QString file = m_scratch.makeFile(QStringLiteral("fourth/a"), "file");
    // The file stands once at the last level and once in the middle of the path.
    for (const char *path : {"fourth/a", "fourth/a/b"}) {
        EXPECT_FALSE(tnCreateFolderWithAttributes(at(QString::fromUtf8(path)), keys, model)) << path;
        EXPECT_FALSE(tnCreateFolderWithAttributesFrom(at(QString::fromUtf8(path)), model)) << path;
    }
    EXPECT_EQ(contentOf(file), "file");
}

// The walk starts at the receiver and goes up, pairing each level with the same level of the
// model. The stop folder itself is left out: copy/a/b/file and copy/a/b change, copy/a does not.
TEST_F(FileOperationsTest, AttributesGoUpThePathUntilTheStop)
{
    m_scratch.makeFolder(QStringLiteral("model/a/b"));
    const QString model = m_scratch.makeFile(QStringLiteral("model/a/b/file"));
    // An unusual mode, so that an item which has it must have got it from the model.
    for (const char *path : {"model/a", "model/a/b", "model/a/b/file"})
        ASSERT_EQ(::chmod(QFile::encodeName(at(QString::fromUtf8(path))).constData(), 0710), 0);
    const QString receiver = m_scratch.makeFile(QStringLiteral("copy/a/b/file"));
    const QStringList keys{NSFilePosixPermissions};

    EXPECT_TRUE(tnSetFileAttributesRecurseUntilBeforeDstPath(receiver, keys, model, at("copy/a")));
    EXPECT_EQ(modeOf(receiver), mode_t(0710));
    EXPECT_EQ(modeOf(at("copy/a/b")), mode_t(0710));
    EXPECT_NE(modeOf(at("copy/a")), mode_t(0710));
    // Outside the stop path nothing is walked.
    EXPECT_FALSE(tnSetFileAttributesRecurseUntilBeforeDstPath(at("copy/a"), keys, model, at("model")));
    EXPECT_NE(modeOf(at("copy/a")), mode_t(0710));

    const QString plain = m_scratch.makeFile(QStringLiteral("plain"));
    // The plain form changes the one item and does not go up, and the names of the two need not
    // match.
    EXPECT_TRUE(tnSetFileAttributes(plain, keys, model));
    EXPECT_EQ(modeOf(plain), mode_t(0710));
    EXPECT_FALSE(tnSetFileAttributes(plain, keys, at("absent")));
}

// The stop folder must be recognized as a folder and not as a text. A walk that compared texts
// would pass it by and go on to the folders above.
TEST_F(FileOperationsTest, AttributesGoUpToTheStopFolderHoweverItIsSpelled)
{
    // Dates, not modes: a walk that missed its stop would reach the root.
    const QDateTime fileDate = utc("2001-01-01T01:01:01Z");
    // Each level of the model has its own date, so the file and its folder show which level they
    // were paired with.
    const QDateTime bDate = utc("2002-02-02T02:02:02Z");
    const QDateTime before = utc("1999-09-09T09:09:09Z");
    const QString model = m_scratch.makeFile(QStringLiteral("model/a/b/file"));
    ASSERT_TRUE(tnSetFileModificationDate(model, fileDate, std::nullopt));
    ASSERT_TRUE(tnSetFileModificationDate(at("model/a/b"), bDate, std::nullopt));
    m_scratch.makeFile(QStringLiteral("copy/a/b/file"));
    m_scratch.makeFile(QStringLiteral("other/file"));
    m_scratch.makeLink(QStringLiteral("stop link"), at("copy/a"));
    const QStringList keys{NSFileModificationDate};
    // The two levels that may change, and the ones around them that must not.
    const QStringList places{"copy/a/b/file", "copy/a/b", "copy/a", "copy", "other/file", "other"};
    // Puts all the places back to one known date, so that a row is not judged by what the row
    // before it did.
    const auto reset = [&] {
        for (const QString &place : places)
            ASSERT_TRUE(tnSetFileModificationDate(at(place), before, std::nullopt)) << place.toStdString();
    };
    const auto dateOf = [&](const char *place) { return tnModificationDateOfPath(at(QString::fromUtf8(place))); };

    // The accepted rows differ only in how the stop or the receiver is written.
    // "copy/a/../../other/file" begins with the stop path but leads out of it, so it must be
    // refused like "other/file". In the last row the stop lies below the receiver, and a walk
    // upwards would never meet it.
    const struct {
        const char *receiver;
        const char *stop;
        bool walked;
    } cases[] = {
        {"copy/a/b/file", "copy/a", true},
        {"copy/a/b/file", "copy/a/", true},
        {"copy/a/b/file", "copy/x/../a", true},
        {"copy/a/b/file", "stop link", true},
        {"copy/./a/b/file", "copy/a", true},
        // Outside the stop folder, however the text begins: nothing changes.
        {"copy/a/../../other/file", "copy/a", false},
        {"other/file", "copy/a", false},
        {"copy/a", "copy/a/b", false},
    };
    for (const auto &c : cases) {
        reset();
        const std::string label = std::string(c.receiver) + " until " + c.stop;
        EXPECT_EQ(tnSetFileAttributesRecurseUntilBeforeDstPath(
                      at(QString::fromUtf8(c.receiver)), keys, model, at(QString::fromUtf8(c.stop))),
            c.walked)
            << label;
        // A refusal must come before the first change, so the receiver itself keeps its old date
        // too.
        EXPECT_EQ(dateOf("copy/a/b/file"), c.walked ? fileDate : before) << label;
        EXPECT_EQ(dateOf("copy/a/b"), c.walked ? bDate : before) << label;
        for (const char *untouched : {"copy/a", "copy", "other/file", "other"})
            EXPECT_EQ(dateOf(untouched), before) << label << ": " << untouched;
    }
    // The receiver is the stop folder: nothing to do.
    reset();
    // The stop is never changed itself, so a walk that starts there is complete at once. That
    // counts as success, unlike a receiver outside the stop.
    EXPECT_TRUE(tnSetFileAttributesRecurseUntilBeforeDstPath(at("copy/a"), keys, model, at("stop link/")));
    EXPECT_EQ(dateOf("copy/a"), before);
}

// A value that cannot be read must not be written as empty or lead to the removal of the
// receiver's attribute of that name.
TEST_F(FileOperationsTest, AnExtendedAttributeTheModelCannotGiveLeavesTheReceiversOwn)
{
    const QString model = m_scratch.makeFile(QStringLiteral("model"));
    ASSERT_TRUE(tnSetExtendedAttributeData(model, QByteArray("model's"), QStringLiteral("org.example.note")));
    const QString receiver = m_scratch.makeFile(QStringLiteral("receiver"));
    ASSERT_TRUE(tnSetExtendedAttributeData(receiver, QByteArray("receiver's"), QStringLiteral("org.example.note")));
    // Its names can be listed, its values not read.
    ASSERT_EQ(::chmod(QFile::encodeName(model).constData(), 0), 0);
    // Starts as true, so that the failure below can only come from the call.
    bool copied = true;
    {
        const WithoutPermissionOverrides asAnyUser;
        if (!asAnyUser.isEffective())
            GTEST_SKIP() << "cannot give up root's permission overrides";
        // Makes sure of the state under test: the name is listed, so the failure comes from
        // reading the value and not from finding no attributes.
        ASSERT_EQ(tnExtendedAttributesKeys(model), QStringList{"org.example.note"});
        copied = tnSetExtendedFileAttributesFrom(receiver, model, nullptr);
    }
    EXPECT_FALSE(copied) << "the copy was not whole";
    EXPECT_EQ(tnExtendedAttributeDataForKey(receiver, QStringLiteral("org.example.note")), QByteArray("receiver's"));
}

TEST_F(FileOperationsTest, SettableInformationComesFromTheModel)
{
    const QString model = m_scratch.makeFile(QStringLiteral("model"));
    ASSERT_EQ(::chmod(QFile::encodeName(model).constData(), 0604), 0);
    ASSERT_TRUE(tnSetFinderFlagsOfPath(model, kIsStationery, kIsStationery));
    const QDateTime date = utc("2005-05-05T05:05:05Z");
    // Both dates lie in the past, so a receiver that kept those of its making would be noticed.
    ASSERT_TRUE(tnSetFileModificationDate(model, date, date));
    const QString receiver = m_scratch.makeFile(QStringLiteral("receiver"));

    // One call carries over the mode, the Finder flags and both dates, without a list of keys.
    EXPECT_TRUE(tnSetFileAttributesFrom(receiver, model));
    EXPECT_EQ(modeOf(receiver), mode_t(0604));
    quint16 flags = 0;
    ASSERT_TRUE(tnFinderFlagsOfPath(receiver, &flags));
    EXPECT_TRUE(flags & kIsStationery);
    EXPECT_EQ(tnModificationDateOfPath(receiver), date);
    EXPECT_EQ(tnFileAttributesOfPath(receiver)->value(NSFileCreationDate), QVariant(date));
    EXPECT_FALSE(tnSetFileAttributesFrom(receiver, at("absent")));
}

TEST_F(FileOperationsTest, ExtendedAttributesAreCopiedButTheSkippedOnes)
{
    const QString model = m_scratch.makeFile(QStringLiteral("model"));
    ASSERT_TRUE(tnSetExtendedAttributeData(model, QByteArray("one"), QStringLiteral("org.example.one")));
    // An attribute without bytes still exists, so it has to be copied and not taken for a missing
    // one.
    ASSERT_TRUE(tnSetExtendedAttributeData(model, QByteArray(""), QStringLiteral("org.example.empty")));
    ASSERT_TRUE(tnSetExtendedAttributeData(model, QByteArray("skip"), QStringLiteral("org.example.skipped")));
    const QString receiver = m_scratch.makeFile(QStringLiteral("receiver"));

    const QSet<QString> skip{QStringLiteral("org.example.skipped")};
    EXPECT_TRUE(tnSetExtendedFileAttributesFrom(receiver, model, &skip));
    std::optional<QStringList> keys = tnExtendedAttributesKeys(receiver);
    ASSERT_TRUE(keys);
    // File systems list attributes in no promised order.
    keys->sort();
    EXPECT_EQ(*keys, (QStringList{"org.example.empty", "org.example.one"}));
    EXPECT_EQ(tnExtendedAttributeDataForKey(receiver, QStringLiteral("org.example.one")), QByteArray("one"));

    // A null pointer skips nothing. The receiver already has the other two attributes by now, so
    // the copy also has to write over existing ones.
    EXPECT_TRUE(tnSetExtendedFileAttributesFrom(receiver, model, nullptr));
    EXPECT_EQ(tnExtendedAttributeDataForKey(receiver, QStringLiteral("org.example.skipped")), QByteArray("skip"));
}

// The bytes go into the resource fork and the data fork stays empty, which is why the size below
// is 0. The flag is what marks the file as an alias, so both parts are checked.
TEST_F(FileOperationsTest, AnAliasFileHoldsItsDataAndTheAliasFlag)
{
    const QByteArray alias("alias record bytes");
    EXPECT_TRUE(tnCreateAliasFileWithContent(at("alias"), alias));
    EXPECT_EQ(QFileInfo(at("alias")).size(), 0);
    EXPECT_EQ(tnExtendedAttributeDataForKey(at("alias"), QStringLiteral("com.apple.ResourceFork")), alias);
    quint16 flags = 0;
    ASSERT_TRUE(tnFinderFlagsOfPath(at("alias"), &flags));
    EXPECT_TRUE(flags & kIsAlias);
    // Never over an existing item.
    const QString taken = m_scratch.makeFile(QStringLiteral("taken"), "taken");
    // The refusal must come before anything is written, so the file that was there keeps its
    // contents.
    EXPECT_FALSE(tnCreateAliasFileWithContent(taken, alias));
    EXPECT_EQ(contentOf(taken), "taken");
}

} // namespace
