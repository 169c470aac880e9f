/*
 * Checks renaming, exchanging and moving of real files, and that a refused operation leaves both
 * sides untouched. The lower layer takes encoded paths and answers 0 or an errno value; it is run
 * in two ways, by the kernel's flag and by a fallback, which must behave alike. The upper layer
 * takes FSRefs and answers File Manager errors, and its references are expected to follow an item
 * to its new name or folder.
 */
#include "platform/files/ItemMoves.h"

#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/tests/ScratchFolder.h"
#include "platform/files/tests/ScratchMount.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

QByteArray bytes(const QString &path)
{
    return QFile::encodeName(path);
}

// The marker keeps a missing or unreadable file distinct from an empty one, so a lost file cannot
// pass as empty content.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

FSRef referenceTo(const QString &path)
{
    FSRef ref;
    EXPECT_EQ(FSPathMakeRefWithOptions(path, kFSPathMakeRefDoNotFollowLeafSymlink, ref), noErr) << path.toStdString();
    return ref;
}

// Resolves the reference at the time of the call, which shows where the item is now, not where it
// was when the reference was made.
QString pathOf(const FSRef &ref)
{
    QString path;
    return FSRefMakePath(ref, path) == noErr ? path : QStringLiteral("<none>");
}

class ItemMovesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }
    ScratchFolder m_scratch;
};

// Both ways: the kernel's flag, and the fallback for file systems without it.
struct RenameWay {
    const char *name;
    int (*rename)(const QByteArray &, const QByteArray &);
    int (*exchange)(const QByteArray &, const QByteArray &);
};
// The tests loop over both rows and expect the same results, so a change to one way has to keep to
// the other's behaviour.
const RenameWay kWays[] = {
    {"renameat2", platform::renameNoReplace, platform::exchangeItems},
    {"fallback", platform::renameNoReplaceByPlaceholder, platform::exchangeItemsStepwise},
};

TEST_F(ItemMovesTest, AMoveNeverReplacesWhatIsThere)
{
    for (const RenameWay &way : kWays) {
        // Both ways work in the same scratch folder, so the prefix keeps the files of the first
        // round from clashing with those of the second.
        const QString prefix = QString::fromLatin1(way.name) + u'-';
        const QString file = m_scratch.makeFile(prefix + "file", "moving");
        const QString taken = m_scratch.makeFile(prefix + "taken", "precious");
        const QString folder = m_scratch.makeFile(prefix + "folder/inside", "in a folder");
        const QString takenFolder = m_scratch.makeFolder(prefix + "empty folder");
        EXPECT_EQ(way.rename(bytes(file), bytes(taken)), EEXIST) << way.name;
        EXPECT_EQ(contentOf(taken), QByteArray("precious")) << way.name;
        EXPECT_EQ(contentOf(file), QByteArray("moving")) << way.name;
        // Even an empty folder, which rename(2) would replace.
        EXPECT_EQ(way.rename(bytes(m_scratch.path(prefix + "folder")), bytes(takenFolder)), EEXIST) << way.name;
        EXPECT_TRUE(QFileInfo::exists(folder)) << way.name;

        const QString moved = m_scratch.path(prefix + "moved");
        ASSERT_EQ(way.rename(bytes(file), bytes(moved)), 0) << way.name;
        EXPECT_EQ(contentOf(moved), QByteArray("moving")) << way.name;
        EXPECT_FALSE(QFileInfo::exists(file)) << way.name;
        ASSERT_EQ(way.rename(bytes(m_scratch.path(prefix + "folder")), bytes(m_scratch.path(prefix + "new folder"))), 0);
        EXPECT_EQ(contentOf(m_scratch.path(prefix + "new folder/inside")), QByteArray("in a folder")) << way.name;
        // The source is missing but the new name is free. A way that claims the new name before
        // renaming has to give it up again on this failure, which the next line checks.
        EXPECT_EQ(way.rename(bytes(m_scratch.path(prefix + "missing")), bytes(m_scratch.path(prefix + "x"))), ENOENT);
        EXPECT_FALSE(QFileInfo::exists(m_scratch.path(prefix + "x"))) << way.name << ": no placeholder left behind";
    }
}

TEST_F(ItemMovesTest, AnExchangeKeepsBothContents)
{
    for (const RenameWay &way : kWays) {
        const QString prefix = QString::fromLatin1(way.name) + u'-';
        const QString first = m_scratch.makeFile(prefix + "first", "one");
        const QString second = m_scratch.makeFile(prefix + "second", "two");
        // 70000 bytes is more than the 65536 that Linux allows for one extended attribute, so this
        // fork cannot be stored as a plain attribute. The exchange has to carry along whatever
        // holds it.
        ASSERT_EQ(platform::writeExtendedAttribute(bytes(first), platform::FinalLink::Follow, "com.apple.ResourceFork",
                      QByteArray(70000, 'r')), 0);
        ASSERT_EQ(way.exchange(bytes(first), bytes(second)), 0) << way.name;
        EXPECT_EQ(contentOf(first), QByteArray("two")) << way.name;
        EXPECT_EQ(contentOf(second), QByteArray("one")) << way.name;
        QByteArray fork;
        EXPECT_EQ(platform::readExtendedAttribute(bytes(second), platform::FinalLink::Follow, "com.apple.ResourceFork", fork), 0)
            << way.name << ": the companion went with its data";
        EXPECT_EQ(fork.size(), 70000);
        // The other direction matters too: the file now at the first path never had a fork and
        // must not inherit one.
        EXPECT_NE(platform::readExtendedAttribute(bytes(first), platform::FinalLink::Follow, "com.apple.ResourceFork", fork), 0);
        // Temporary names start with a dot, so the listing needs the Hidden filter to see them.
        const QDir folder(m_scratch.path());
        EXPECT_TRUE(folder.entryList({QStringLiteral(".~*")}, QDir::AllEntries | QDir::Hidden).isEmpty())
            << way.name << ": no temporary name left";
    }
}

TEST_F(ItemMovesTest, ExchangingFilesThroughReferences)
{
    const FSRef first = referenceTo(m_scratch.makeFile("first", "one"));
    const FSRef second = referenceTo(m_scratch.makeFile("second", "two"));
    ASSERT_EQ(FSExchangeObjects(first, second), noErr);
    EXPECT_EQ(contentOf(m_scratch.path("first")), QByteArray("two"));
    EXPECT_EQ(contentOf(m_scratch.path("second")), QByteArray("one"));
    // Each reference keeps to its file, not to its path: after the exchange the data "one" lies at
    // the second path, and the first reference leads there.
    EXPECT_EQ(pathOf(first), m_scratch.path("second")) << "a reference follows its data";
    EXPECT_EQ(FSExchangeObjects(first, referenceTo(m_scratch.makeFolder("folder"))), notAFileErr);

    // A tmpfs is a file system of its own, which gives the exchange a second volume. This part
    // comes last, so a machine that may not mount has already run the checks above when the test
    // is skipped.
    ScratchMount tmpfs(ScratchMount::Kind::Tmpfs);
    if (!tmpfs.isMounted())
        GTEST_SKIP() << tmpfs.skipReason().toStdString();
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(tmpfs.path("elsewhere")).open(QIODevice::WriteOnly);
    EXPECT_EQ(FSExchangeObjects(first, referenceTo(tmpfs.path("elsewhere"))), diffVolErr);
}

TEST_F(ItemMovesTest, MovingIntoAFolder)
{
    const FSRef item = referenceTo(m_scratch.makeFile("item", "mine"));
    const FSRef folder = referenceTo(m_scratch.makeFolder("folder"));
    const QString clash = m_scratch.makeFile("other/item", "theirs");
    // The folder "other" exists because makeFile made it as the parent of the clashing item.
    EXPECT_EQ(FSMoveObject(item, referenceTo(m_scratch.path("other")), nullptr), dupFNErr);
    EXPECT_EQ(contentOf(clash), QByteArray("theirs"));
    EXPECT_EQ(FSMoveObject(item, referenceTo(m_scratch.makeFile("plain")), nullptr), errFSNotAFolder);
    FSRef moved;
    ASSERT_EQ(FSMoveObject(item, folder, &moved), noErr);
    EXPECT_EQ(pathOf(moved), m_scratch.path("folder/item"));
    EXPECT_EQ(contentOf(m_scratch.path("folder/item")), QByteArray("mine"));
    // The item is inside the folder by now, so a move that went wrong here could lose both; the
    // next line checks that the folder is still in place.
    EXPECT_NE(FSMoveObject(folder, referenceTo(m_scratch.path("folder")), nullptr), noErr) << "not into itself";
    EXPECT_TRUE(QFileInfo(m_scratch.path("folder")).isDir());
}

TEST_F(ItemMovesTest, RenamingTakesOnlyNamesAndNeverTakesAnothersName)
{
    const FSRef item = referenceTo(m_scratch.makeFile("notes.txt", "notes"));
    m_scratch.makeFile("taken", "theirs");
    // The length is passed in UTF-16 units and no terminator is relied on, so a name with a zero
    // inside arrives whole. The reference stays the same for all the calls.
    const auto rename = [&](const QString &name, FSRef *newRef = nullptr) {
        return FSRenameUnicode(item, name.size(), reinterpret_cast<const UniChar *>(name.utf16()), 0, newRef);
    };
    // The name with a zero is built with an explicit length of 5, since a plain literal would end
    // at "nul". The name of 256 characters is one over the usual limit of 255.
    const struct {
        QString name;
        OSErr expected;
    } refused[] = {
        {QString(), bdNamErr},
        {QStringLiteral("."), bdNamErr},
        {QStringLiteral(".."), bdNamErr},
        {QStringLiteral("a:b"), bdNamErr}, // a File Manager ':' is a POSIX '/'
        {QString(reinterpret_cast<const QChar *>(u"nul\0x"), 5), bdNamErr},
        {QString(256, u'x'), bdNamErr},
        {QStringLiteral("taken"), dupFNErr},
    };
    for (const auto &c : refused) {
        EXPECT_EQ(rename(c.name), c.expected) << c.name.toStdString();
        EXPECT_EQ(contentOf(m_scratch.path("notes.txt")), QByteArray("notes")) << c.name.toStdString();
    }
    EXPECT_EQ(contentOf(m_scratch.path("taken")), QByteArray("theirs"));

    FSRef renamed;
    ASSERT_EQ(rename(QStringLiteral("half/way"), &renamed), noErr) << "a File Manager '/' is a POSIX ':'";
    EXPECT_EQ(pathOf(renamed), m_scratch.path("half:way"));
    // Uses the original reference again, although the file has been called "half:way" since the
    // last call, so the reference must have followed the first rename.
    ASSERT_EQ(rename(QStringLiteral("Notes.txt"), &renamed), noErr);
    EXPECT_EQ(pathOf(renamed), m_scratch.path("Notes.txt"));
    // The full listing shows that the renames left no second copy and no earlier name behind.
    EXPECT_EQ(QDir(m_scratch.path()).entryList(QDir::Files), (QStringList {QStringLiteral("Notes.txt"), QStringLiteral("taken")}));
}

} // namespace
