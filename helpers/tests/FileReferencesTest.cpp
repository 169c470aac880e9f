/*
 * Checks the conversions between paths, file URLs and FSRef values against real files, folders and
 * links in a scratch folder. Items are created on disk first, then converted one way and often
 * back, and the result is compared with the path or URL that went in. Failing calls matter as
 * much: the output reference is filled with a pattern beforehand, so a function that reports
 * failure must also be seen to reset it. Most tests walk a table of cases. The sub-path test works
 * on strings alone and needs no disk.
 */
#include "helpers/TNCoreUtils/FileReferences.h"
#include "helpers/TNUtils/FileReferences.h"

#include "platform/files/tests/ScratchFolder.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace TNCoreUtils;
using namespace TNUtils;

// Gives a reference that differs from FSRef {}, so a later comparison with FSRef {} proves that
// the failing call cleared its output rather than left it untouched.
FSRef filledReference()
{
    FSRef ref;
    std::fill(std::begin(ref.hidden), std::end(ref.hidden), quint8(0xAB));
    return ref;
}

// GoogleTest builds a new fixture for each TEST_F, so items made in one test are not seen by
// another. A fatal failure in SetUp keeps the test body from running without a folder.
class FileReferencesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }

    // Uses EXPECT because the ASSERT macros need a function that returns void. After a failure the
    // test therefore goes on with whatever reference the call left.
    FSRef referenceTo(const QString &path)
    {
        FSRef ref;
        EXPECT_TRUE(QFCPathGetFSRef(path, &ref)) << path.toStdString();
        return ref;
    }

    ScratchFolder m_scratch;
};

TEST_F(FileReferencesTest, URLsOfPathsAreEncodedAndSayWhetherTheyAreFolders)
{
    ASSERT_FALSE(m_scratch.makeFile("it's \"quoted\"").isEmpty());
    ASSERT_FALSE(m_scratch.makeFolder("with space").isEmpty());
    // Unencoded, # would start a fragment and ? a query, and the name would be cut short in the
    // URL's path.
    ASSERT_FALSE(m_scratch.makeFile("caf\xC3\xA9#1?%").isEmpty());
    ASSERT_FALSE(m_scratch.makeLink("folder link", "with space").isEmpty());

    const struct {
        QString relative;
        const char *encodedEnd; // the end of the fully encoded URL
    } cases[] = {
        {QStringLiteral("it's \"quoted\""), "/it's%20%22quoted%22"},
        {QStringLiteral("with space"), "/with%20space/"},
        {QStringLiteral("with space/"), "/with%20space/"},
        {QString::fromUtf8("caf\xC3\xA9#1?%"), "/caf%C3%A9%231%3F%25"},
        {QStringLiteral("folder link"), "/folder%20link/"}, // the disk is asked through the link
        {QStringLiteral("missing"), "/missing"},
        {QStringLiteral("missing/"), "/missing/"}, // a trailing separator says folder
        {QStringLiteral("colon:name"), "/colon:name"},
    };
    for (const auto &c : cases) {
        const QUrl url = tnURLOfPath(m_scratch.path(c.relative));
        EXPECT_TRUE(url.isLocalFile()) << c.encodedEnd;
        // Only the end is compared because the scratch folder's own path is not known here. The
        // leading slash in the expected text pins the whole last component.
        EXPECT_TRUE(url.toString(QUrl::FullyEncoded).endsWith(QLatin1String(c.encodedEnd)))
            << url.toString(QUrl::FullyEncoded).toStdString();
        const QString pathBack = url.toLocalFile();
        // An existing folder gains a trailing slash in its URL even if the path had none, so one
        // slash is dropped on both sides: "with space" and "with space/" are both compared as the
        // path of "with space".
        EXPECT_EQ(pathBack.endsWith(u'/') ? pathBack.chopped(1) : pathBack,
            c.relative.endsWith(u'/') ? m_scratch.path(c.relative.chopped(1)) : m_scratch.path(c.relative));
    }
    EXPECT_TRUE(tnURLOfPath(QString()).isEmpty());
}

TEST_F(FileReferencesTest, URLsWithADirectoryFlagFollowTheFlagOnly)
{
    const QString folder = m_scratch.makeFolder("folder");
    ASSERT_FALSE(folder.isEmpty());
    // Here the disk has no say: an existing folder flagged false gets no trailing slash, and a
    // missing item flagged true gets one. The root keeps its slash, since nothing would remain
    // without it. A double slash at the start must collapse, or "double" would be read as a host
    // name. A leading colon must not be taken for a Qt resource path.
    const struct {
        QString path;
        bool isDirectory;
        QString expected;
    } cases[] = {
        {folder, false, QUrl::fromLocalFile(folder).toString()},
        {folder + u'/', false, QUrl::fromLocalFile(folder).toString()},
        {m_scratch.path("missing"), true, QUrl::fromLocalFile(m_scratch.path("missing/")).toString()},
        {QStringLiteral("/"), false, QStringLiteral("file:///")},
        {QStringLiteral("//double/start"), false, QStringLiteral("file:///double/start")},
        {QStringLiteral("relative"), false, QUrl::fromLocalFile(QDir::currentPath() + QStringLiteral("/relative")).toString()},
        {QStringLiteral(":relative"), false, QUrl::fromLocalFile(QDir::currentPath() + QStringLiteral("/:relative")).toString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tnURLOfPath(c.path, c.isDirectory).value_or(QUrl()).toString(), c.expected) << c.path.toStdString();
    // With a flag, a null path yields no URL at all, whereas the overload without one returns an
    // empty QUrl.
    EXPECT_EQ(tnURLOfPath(QString(), true), std::nullopt);
}

TEST_F(FileReferencesTest, PathsComeBackFromTheirReferences)
{
    const char *names[] = {"with space", "it's \"quoted\"", "caf\xC3\xA9", "\xE5\x90\x8D", "colon:name", "100%", "#?"};
    for (const char *name : names) {
        const QString file = m_scratch.makeFile(QString::fromUtf8(name));
        // The suffix lets the file and the folder exist side by side under nearly the same name.
        const QString folder = m_scratch.makeFolder(QString::fromUtf8(name) + QStringLiteral(" folder"));
        ASSERT_FALSE(file.isEmpty() || folder.isEmpty()) << name;
        FSRef ref = referenceTo(file);
        EXPECT_EQ(QFCPathWithFSRef(&ref), file) << name;
        EXPECT_EQ(QFCURLWithFSRef(&ref), QUrl::fromLocalFile(file)) << name;
        ref = referenceTo(folder);
        EXPECT_EQ(QFCPathWithFSRef(&ref), folder) << name;
        // A folder's URL ends in a slash although the path from the same reference, checked above,
        // does not.
        EXPECT_EQ(QFCURLWithFSRef(&ref), QUrl::fromLocalFile(folder + u'/')) << name;
    }
    const FSRef zeros;
    EXPECT_EQ(QFCPathWithFSRef(nullptr), std::nullopt);
    EXPECT_EQ(QFCPathWithFSRef(&zeros), std::nullopt);
    EXPECT_EQ(QFCURLWithFSRef(&zeros), std::nullopt);
}

TEST_F(FileReferencesTest, FinalLinkIsReferencedItselfOnlyWhenNotTraversed)
{
    const QString file = m_scratch.makeFile("file");
    const QString folder = m_scratch.makeFolder("folder");
    const QString fileLink = m_scratch.makeLink("file link", "file");
    const QString folderLink = m_scratch.makeLink("folder link", "folder");
    const QString dangling = m_scratch.makeLink("dangling", "missing");
    ASSERT_FALSE(file.isEmpty() || folder.isEmpty() || fileLink.isEmpty() || folderLink.isEmpty() || dangling.isEmpty());

    const struct {
        QString path;
        bool traverseLink;
        std::optional<QString> referenced; // nullopt: no reference
        bool isDirectory;
    } cases[] = {
        {fileLink, true, file, false},
        {fileLink, false, fileLink, false},
        {folderLink, true, folder, true},
        {folderLink, false, folderLink, false}, // a link is never a directory here
        {dangling, true, std::nullopt, false},
        {dangling, false, dangling, false},
        {folder, false, folder, true},
        {m_scratch.path("colon:missing"), false, std::nullopt, false},
        {m_scratch.path("colon:missing"), true, std::nullopt, false},
        {m_scratch.path("missing/below"), false, std::nullopt, false},
    };
    for (const auto &c : cases) {
        FSRef ref = filledReference();
        // Starts as the opposite of the expected value, so the check passes only if the call
        // writes the flag, including when it fails and has to report false.
        bool isDirectory = !c.isDirectory;
        EXPECT_EQ(QFPathGetFSRef(c.path, &ref, &isDirectory, c.traverseLink), c.referenced.has_value())
            << c.path.toStdString() << (c.traverseLink ? " traversed" : "");
        EXPECT_EQ(isDirectory, c.isDirectory) << c.path.toStdString();
        // The reference is turned back into a path only where one is expected; otherwise both
        // sides are nullopt and the check holds trivially.
        EXPECT_EQ(c.referenced ? QFCPathWithFSRef(&ref) : std::optional<QString>(), c.referenced);
        if (!c.referenced) {
            EXPECT_EQ(ref, FSRef {}) << c.path.toStdString();
        }
        // This overload takes no flag pointer, and must agree with the other in its result and in
        // the reference, also on failure.
        FSRef withoutFlag = filledReference();
        EXPECT_EQ(QFPathGetFSRef(c.path, &withoutFlag, c.traverseLink), c.referenced.has_value());
        EXPECT_EQ(withoutFlag, ref);
    }
}

TEST_F(FileReferencesTest, DirectoryFlagsOfTheCoreConversions)
{
    const QString file = m_scratch.makeFile("file");
    const QString folder = m_scratch.makeFolder("folder");
    const QString folderLink = m_scratch.makeLink("folder link", "folder");
    ASSERT_FALSE(file.isEmpty() || folder.isEmpty() || folderLink.isEmpty());

    // The flag says what kind of URL the path made: the disk decides, through links.
    for (const auto &[path, isFolder] : {std::pair {file, false}, {folder, true}, {folderLink, true}}) {
        bool isDirectory = !isFolder;
        FSRef ref;
        EXPECT_TRUE(QFCPathGetFSRefGetIsDirectory(path, &ref, &isDirectory));
        EXPECT_EQ(isDirectory, isFolder) << path.toStdString();
        EXPECT_EQ(ref, referenceTo(path));
    }

    // With a given flag the URL's form does not hide the item.
    for (const QString &path : {file, folder}) {
        // One of the two flags is wrong for each item, yet both calls have to find it and give the
        // same reference.
        for (const bool flag : {false, true}) {
            FSRef ref;
            EXPECT_TRUE(QFCPathGetFSRefIsDirectory(path, &ref, flag)) << path.toStdString() << flag;
            EXPECT_EQ(ref, referenceTo(path));
        }
    }
    FSRef ref = filledReference();
    EXPECT_FALSE(QFCPathGetFSRefIsDirectory(QString(), &ref, true));
    EXPECT_EQ(ref, FSRef {});
}

TEST_F(FileReferencesTest, FileURLsOnlyAnswerWithoutAReference)
{
    const QString file = m_scratch.makeFile("file");
    ASSERT_FALSE(file.isEmpty());
    const struct {
        QUrl url;
        bool resolves;
    } cases[] = {
        {QUrl::fromLocalFile(file), true},
        {QUrl::fromLocalFile(m_scratch.path("missing")), false},
        {QUrl(QStringLiteral("https://example.org/file")), false},
        {QUrl(), false},
    };
    for (const auto &c : cases) {
        // A null reference turns the call into a plain question whether the URL leads to an
        // existing item.
        EXPECT_EQ(QFCURLGetFSRef(c.url, nullptr), c.resolves) << c.url.toString().toStdString();
        FSRef ref = filledReference();
        EXPECT_EQ(QFCURLGetFSRef(c.url, &ref), c.resolves);
        EXPECT_EQ(ref == FSRef {}, !c.resolves);
    }
}

TEST_F(FileReferencesTest, ParentReferenceAndFileManagerName)
{
    const QString folder = m_scratch.makeFolder("a:b");
    const QString file = m_scratch.makeFile("a:b/c:d");
    const QString link = m_scratch.makeLink("link", "a:b/c:d");
    ASSERT_FALSE(folder.isEmpty() || file.isEmpty() || link.isEmpty());

    // The link lies directly in the scratch folder under the name "link", yet the expected answer
    // is the same as for the file: the link is followed before parent and name are taken.
    for (const QString &path : {file, link}) {
        FSRef parent;
        HFSUniStr255 name;
        ASSERT_TRUE(QFPathGetParentFSRef(path, &parent, &name)) << path.toStdString();
        // The file manager name swaps the separator characters: "c:d" on disk becomes "c/d". The
        // length is passed explicitly, so no terminator is relied on.
        EXPECT_EQ(QString(reinterpret_cast<const QChar *>(name.unicode), name.length), "c/d");
        EXPECT_EQ(parent, referenceTo(folder));
    }
    FSRef parent = filledReference();
    EXPECT_FALSE(QFPathGetParentFSRef(m_scratch.path("missing"), &parent, nullptr));
    EXPECT_EQ(parent, FSRef {});
}

TEST_F(FileReferencesTest, RelativeURLsResolveAgainstTheirBase)
{
    const char *items[] = {
        "a b/c d/e%f", // three levels below the base
        "a b/c d/folder/",
        "x:y/z", // a colon in the first component is no scheme
        "q?#/r",
    };
    const QUrl base = tnURLOfPath(m_scratch.path());
    // Resolving replaces whatever follows the last slash of the base, so without this slash the
    // scratch folder's own name would be lost from the results below.
    ASSERT_TRUE(base.path().endsWith(u'/'));
    for (const char *item : items) {
        const QString relative = QString::fromUtf8(item);
        // Intermediate folders such as "a b/c d" are not made separately here, so the helper has
        // to create them.
        const QString path = relative.endsWith(u'/') ? m_scratch.makeFolder(relative.chopped(1)) : m_scratch.makeFile(relative);
        ASSERT_FALSE(path.isEmpty()) << item;
        const FSRef ref = referenceTo(path);
        const std::optional<QUrl> url = QFCURLRelativeURLWithFSRef(base, &ref);
        ASSERT_TRUE(url.has_value()) << item;
        EXPECT_TRUE(url->isRelative()) << item;
        EXPECT_EQ(base.resolved(*url), QFCURLWithFSRef(&ref)) << item;
    }
    const FSRef baseRef = referenceTo(m_scratch.path());
    EXPECT_EQ(base.resolved(QFCURLRelativeURLWithFSRef(base, &baseRef).value_or(QUrl())), base);
    EXPECT_EQ(QFCURLRelativeURLWithFSRef(base, nullptr), std::nullopt);
}

TEST(FileReferences, SubPathsCountComponentsOnly)
{
    // The root counts as a component. "/a" has two, so two are dropped from "/x/y/z", which leaves
    // "y/z". An empty base drops none, and a base with more components than the path leaves an
    // empty string.
    const struct {
        const char *path;
        const char *base;
        const char *subPath;
    } cases[] = {
        {"/a/b/c/d/e", "/a/b", "c/d/e"},
        {"/a/b", "/a/b", ""},
        {"/x/y/z", "/a", "y/z"}, // leading components are not compared
        {"/a", "/a/b/c", ""},
        {"/a/b/", "/a", "b"},
        {"/a//b", "/", "a/b"},
        {"relative/x/y", "relative", "x/y"},
        {"/a/b", "", "/a/b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QFCPathSubPathRelativeToBasePath(c.path, c.base), c.subPath) << c.path << " from " << c.base;
}

TEST_F(FileReferencesTest, FileSystemPathsKeepTheNameAsGiven)
{
    // Two spellings of "é" are two names to Linux file systems.
    const QString composed = QString::fromUtf8("caf\xC3\xA9");
    // Here the accent is a separate combining character after a plain e. Normalising either
    // spelling would make the path name the other file.
    const QString decomposed = QString::fromUtf8("cafe\xCC\x81");
    ASSERT_FALSE(m_scratch.makeFile(composed).isEmpty());
    ASSERT_FALSE(m_scratch.makeFile(decomposed).isEmpty());
    for (const QString &name : {composed, decomposed}) {
        const QString path = m_scratch.path(name);
        EXPECT_EQ(QFCPathGetFileSystemPath(path), path);
        FSRef ref;
        ASSERT_TRUE(QFCPathGetFSRefIsDirectory(path, &ref, false));
        EXPECT_EQ(QFCPathWithFSRef(&ref), path);
    }
    EXPECT_NE(referenceTo(m_scratch.path(composed)), referenceTo(m_scratch.path(decomposed)));
}

} // namespace
