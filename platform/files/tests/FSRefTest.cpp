/*
 * Checks that an FSRef stands for a file system object and not for a path. References are made
 * from paths or from a parent and a name, then turned back into paths or asked for name, parent
 * and flags; the results are compared with what the scratch folder made. On failure the reference
 * must come back zero-filled, so output arguments are filled beforehand with values that would
 * fail the test if left alone. A reference whose object is gone gives fnfErr, while one this
 * process did not make gives paramErr.
 */
#include "platform/files/FSRef.h"

#include "platform/files/FileManagerErrors.h"
#include "platform/files/tests/ScratchFolder.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A new FSRef is all zeros, the state a failed call must leave behind.
bool isZeroFilled(const FSRef &ref)
{
    return ref == FSRef {};
}

// The text returned on failure is no absolute path, so a comparison with an expected path fails
// and shows why.
QString pathOf(const FSRef &ref)
{
    QString path;
    return FSRefMakePath(ref, path) == noErr ? path : QStringLiteral("<no path>");
}

// Follows a final link unless told otherwise. A failure is recorded, and the reference is returned
// all the same.
FSRef referenceTo(const QString &path, OptionBits options = kFSPathMakeRefDefaultOptions)
{
    FSRef ref;
    EXPECT_EQ(FSPathMakeRefWithOptions(path, options, ref), noErr) << path.toStdString();
    return ref;
}

// The length is passed along because the name is counted, not ended by a zero.
QString nameOf(const HFSUniStr255 &name)
{
    return QString(reinterpret_cast<const QChar *>(name.unicode), name.length);
}

class FSRefTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }
    ScratchFolder m_scratch;
};

TEST_F(FSRefTest, ReferenceLeadsBackToItsItemWhateverTheName)
{
    // Spelled as UTF-8 bytes. Percent, hash and question mark would be changed by a detour through
    // URLs, quotes and backslashes by one through a shell, and the colon has a meaning of its own
    // in File Manager names.
    const char *names[] = {
        "plain", "with space", "it's \"quoted\"", "caf\xC3\xA9", "\xE5\x90\x8D\xE5\x89\x8D",
        "colon:in:name", "percent%20sign", "hash#and?query", "..dots", "-dash", "\\backslash",
    };
    for (const char *name : names) {
        const QString file = m_scratch.makeFile(QString::fromUtf8(name));
        const QString folder = m_scratch.makeFolder(QString::fromUtf8(name) + QStringLiteral(" folder"));
        ASSERT_FALSE(file.isEmpty() || folder.isEmpty()) << name;
        for (const QString &path : {file, folder}) {
            FSRef ref;
            // Starts as the opposite of the right answer, true for the file and false for the
            // folder, so a call that does not write it fails the check.
            bool isDirectory = path == file;
            ASSERT_EQ(FSPathMakeRef(path, ref, &isDirectory), noErr) << name;
            EXPECT_EQ(isDirectory, path == folder) << name;
            EXPECT_EQ(pathOf(ref), path) << name;
        }
    }
}

TEST_F(FSRefTest, FinalSymbolicLinkIsFollowedUnlessAskedNotTo)
{
    const QString file = m_scratch.makeFile("target");
    const QString folder = m_scratch.makeFolder("folder");
    // One link holds a full path and the next a relative one, so both kinds are resolved.
    const QString fileLink = m_scratch.makeLink("file link", file);
    const QString folderLink = m_scratch.makeLink("folder link", "folder");
    const QString dangling = m_scratch.makeLink("dangling", "no such item");
    ASSERT_FALSE(file.isEmpty() || folder.isEmpty() || fileLink.isEmpty() || folderLink.isEmpty() || dangling.isEmpty());

    struct Case {
        QString path;
        OptionBits options;
        OSStatus result;
        QString pathBack;
        bool isDirectory;
    };
    // The last case goes from the folder link to the folder, up to the scratch folder and down to
    // target. The option not to follow concerns the last component, so the link in the middle is
    // still resolved.
    const Case cases[] = {
        {fileLink, kFSPathMakeRefDefaultOptions, noErr, file, false},
        {fileLink, kFSPathMakeRefDoNotFollowLeafSymlink, noErr, fileLink, false},
        {folderLink, kFSPathMakeRefDefaultOptions, noErr, folder, true},
        {folderLink, kFSPathMakeRefDoNotFollowLeafSymlink, noErr, folderLink, false},
        // A trailing separator resolves the last component, as in POSIX.
        {folderLink + u'/', kFSPathMakeRefDoNotFollowLeafSymlink, noErr, folder, true},
        {dangling, kFSPathMakeRefDefaultOptions, fnfErr, {}, false},
        {dangling, kFSPathMakeRefDoNotFollowLeafSymlink, noErr, dangling, false},
        // Links on the way are resolved either way.
        {folderLink + QStringLiteral("/../target"), kFSPathMakeRefDoNotFollowLeafSymlink, noErr, file, false},
    };
    for (const Case &c : cases) {
        FSRef ref;
        // The opposite of what is expected. For the dangling link that has to be followed this
        // means true at first, so the failed call must clear it.
        bool isDirectory = !c.isDirectory;
        EXPECT_EQ(FSPathMakeRefWithOptions(c.path, c.options, ref, &isDirectory), c.result) << c.path.toStdString();
        EXPECT_EQ(isDirectory, c.isDirectory) << c.path.toStdString();
        if (c.result == noErr) {
            EXPECT_EQ(pathOf(ref), c.pathBack) << c.path.toStdString();
        }
    }
    // Two paths to one object give equal references. Left unfollowed, the link is an object of its
    // own and compares unequal.
    EXPECT_EQ(referenceTo(fileLink), referenceTo(file));
    EXPECT_NE(referenceTo(fileLink, kFSPathMakeRefDoNotFollowLeafSymlink), referenceTo(file));
}

TEST_F(FSRefTest, FailureLeavesAZeroFilledReference)
{
    const QString file = m_scratch.makeFile("file");
    ASSERT_FALSE(file.isEmpty());
    // A missing item, a path through a file and a file with a trailing slash all give fnfErr. An
    // empty path and one with a zero character give paramErr; the latter would otherwise be cut
    // short at the zero and lead to another item.
    const struct {
        QString path;
        OSStatus result;
    } cases[] = {
        {m_scratch.path("missing"), fnfErr},
        {m_scratch.path("missing/deeper"), fnfErr},
        {file + QStringLiteral("/inside a file"), fnfErr},
        {file + u'/', fnfErr},
        {QString(), paramErr},
        {QStringLiteral("/with") + QChar(0) + QStringLiteral("nul"), paramErr},
    };
    for (const auto &c : cases) {
        for (const OptionBits options : {kFSPathMakeRefDefaultOptions, kFSPathMakeRefDoNotFollowLeafSymlink}) {
            // Starts as a valid reference, so that zeros afterwards prove the failed call cleared
            // it.
            FSRef ref = referenceTo(file);
            bool isDirectory = true;
            EXPECT_EQ(FSPathMakeRefWithOptions(c.path, options, ref, &isDirectory), c.result) << c.path.toStdString();
            EXPECT_TRUE(isZeroFilled(ref)) << c.path.toStdString();
            EXPECT_FALSE(isDirectory);
        }
    }
}

TEST_F(FSRefTest, ReferenceFollowsItsObjectUntilItIsGone)
{
    const QString original = m_scratch.makeFile("a/original");
    ASSERT_FALSE(original.isEmpty());
    // Made once and used through all the moves below, without being renewed.
    const FSRef ref = referenceTo(original);

    ASSERT_TRUE(m_scratch.move("a/original", "a/renamed"));
    EXPECT_EQ(pathOf(ref), m_scratch.path("a/renamed"));
    ASSERT_TRUE(m_scratch.move("a/renamed", "b/c/moved"));
    // A newcomer at an old path is another object.
    const QString newcomer = m_scratch.makeFile("a/original");
    ASSERT_FALSE(newcomer.isEmpty());
    EXPECT_EQ(pathOf(ref), m_scratch.path("b/c/moved"));
    EXPECT_NE(referenceTo(newcomer), ref);

    ASSERT_TRUE(QFile::remove(m_scratch.path("b/c/moved")));
    // Unlike a reference, the path is left as it was when the call fails.
    QString path = QStringLiteral("unchanged");
    EXPECT_EQ(FSRefMakePath(ref, path), fnfErr);
    EXPECT_EQ(path, "unchanged");
}

TEST_F(FSRefTest, ReferencesThisProcessDidNotMakeAreRejected)
{
    const QString file = m_scratch.makeFile("file");
    ASSERT_FALSE(file.isEmpty());
    FSRef forged = referenceTo(file);
    // The XOR with a value other than zero is certain to change the byte, so the rest of the
    // reference is genuine and this alone has to give it away.
    forged.hidden[20] ^= 0x5A; // another inode number
    FSRef noise;
    // A fixed pattern, 11, 48, 85 and so on, so a failure can be repeated.
    for (std::size_t i = 0; i < sizeof noise.hidden; ++i)
        noise.hidden[i] = quint8(i * 37 + 11);

    for (const FSRef &ref : {FSRef {}, forged, noise}) {
        QString path;
        EXPECT_EQ(FSRefMakePath(ref, path), paramErr);
        HFSUniStr255 name;
        EXPECT_EQ(FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, &name, nullptr), paramErr);
        FSRef child;
        // A valid name of the right length, so that paramErr can come from nothing but the parent.
        const UniChar childName[] = {u'x'};
        EXPECT_EQ(FSMakeFSRefUnicode(ref, 1, childName, child), paramErr);
    }
}

TEST_F(FSRefTest, CatalogInfoGivesFileManagerNameParentAndFolderFlag)
{
    struct Case {
        const char *relative;
        const char16_t *hfsName;
        bool isFolder;
    };
    // The File Manager separates folders by colons and allows a slash in a name, so the two are
    // exchanged: the POSIX path a:b/c:d is the folder c/d inside a/b. The accented letter comes
    // back as the single character U+00E9, not split into letter and accent.
    const Case cases[] = {
        {"plain", u"plain", false},
        {"colon:name", u"colon/name", false},
        {"a:b/c:d", u"c/d", true},
        {"caf\xC3\xA9 folder", u"caf\u00E9 folder", true},
    };
    for (const Case &c : cases) {
        const QString relative = QString::fromUtf8(c.relative);
        const QString path = c.isFolder ? m_scratch.makeFolder(relative) : m_scratch.makeFile(relative);
        ASSERT_FALSE(path.isEmpty()) << c.relative;
        FSCatalogInfo info;
        // No flags set for a folder and all set for a file, so the call must both set and clear
        // the folder bit to pass.
        info.nodeFlags = c.isFolder ? 0 : 0xFFFF;
        HFSUniStr255 name;
        FSRef parent;
        ASSERT_EQ(FSGetCatalogInfo(referenceTo(path), kFSCatInfoNodeFlags, &info, &name, &parent), noErr) << c.relative;
        EXPECT_EQ(nameOf(name), QString::fromUtf16(c.hfsName)) << c.relative;
        EXPECT_EQ((info.nodeFlags & kFSNodeIsDirectoryMask) != 0, c.isFolder) << c.relative;
        EXPECT_EQ(parent, referenceTo(QFileInfo(path).path())) << c.relative;
    }

    // Only the fields asked for are written.
    FSCatalogInfo untouched;
    untouched.nodeFlags = 0x1234;
    EXPECT_EQ(FSGetCatalogInfo(referenceTo(m_scratch.path()), kFSCatInfoNone, &untouched, nullptr, nullptr), noErr);
    EXPECT_EQ(untouched.nodeFlags, 0x1234);
}

TEST_F(FSRefTest, RootFolderHasNoNameAndNoParent)
{
    HFSUniStr255 name;
    // A length of 3 and a valid parent, so the call has to overwrite both. Having neither name nor
    // parent is a normal result for the root, not an error.
    name.length = 3;
    FSRef parent = referenceTo(m_scratch.path());
    ASSERT_EQ(FSGetCatalogInfo(referenceTo("/"), kFSCatInfoNone, nullptr, &name, &parent), noErr);
    EXPECT_EQ(name.length, 0);
    EXPECT_TRUE(isZeroFilled(parent));
}

TEST_F(FSRefTest, NamedChildOfAFolder)
{
    const QString folder = m_scratch.makeFolder("folder");
    const QString file = m_scratch.makeFile("folder/a:b");
    const QString link = m_scratch.makeLink("folder/link", "a:b");
    const QString notAFolder = m_scratch.makeFile("plain file");
    ASSERT_FALSE(folder.isEmpty() || file.isEmpty() || link.isEmpty() || notAFolder.isEmpty());

    struct Case {
        FSRef parent;
        std::u16string name;
        OSErr result;
        QString path;
    };
    // The references are made while the table is built, so the items above have to exist by then.
    // The name with a zero in it needs its length of 3 spelled out, or it would end after the
    // first letter. 256 characters is one more than an HFSUniStr255 can hold.
    const Case cases[] = {
        {referenceTo(folder), u"a/b", noErr, file}, // the File Manager's name of "a:b"
        {referenceTo(folder), u"link", noErr, link}, // a link is referenced itself
        {referenceTo(folder), u"a:b", paramErr, {}},
        {referenceTo(folder), u"", paramErr, {}},
        {referenceTo(folder), u".", paramErr, {}},
        {referenceTo(folder), u"..", paramErr, {}},
        {referenceTo(folder), std::u16string(u"a\0b", 3), paramErr, {}},
        {referenceTo(folder), std::u16string(256, u'x'), paramErr, {}},
        {referenceTo(folder), u"missing", fnfErr, {}},
        {referenceTo(notAFolder), u"child", fnfErr, {}},
    };
    for (const Case &c : cases) {
        // A valid reference again, so the failing cases show that it is cleared.
        FSRef child = referenceTo(folder);
        // Length and characters go in separately, which lets the name with the zero arrive whole
        // and be refused rather than cut to "a".
        EXPECT_EQ(FSMakeFSRefUnicode(c.parent, qsizetype(c.name.size()), c.name.data(), child), c.result)
            << QString::fromStdU16String(c.name).toStdString();
        if (c.result == noErr) {
            EXPECT_EQ(pathOf(child), c.path);
        } else {
            EXPECT_TRUE(isZeroFilled(child));
        }
    }
}

} // namespace
