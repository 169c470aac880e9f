/*
 * Checks path comparison, parent and package lookup, free names, folder listings, information
 * dictionaries and display names against real files. Each test runs on its own fixture with its
 * own scratch folder, fills it with the items it needs and then goes through a table of paths and
 * expected results. Results that depend on case are checked twice, in the scratch folder where
 * case counts and on a mounted FAT disk where it does not.
 */
#include "helpers/TNCoreUtils/PathsAndNames.h"
#include "helpers/TNUtils/PathsAndNames.h"

#include "platform/files/tests/ScratchFolder.h"
#include "platform/files/tests/ScratchMount.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace TNUtils;

class PathsAndNamesTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works with paths of a
    // scratch folder that could not be made.
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }
    QString at(const char *relative) const { return m_scratch.path(QString::fromUtf8(relative)); }
    ScratchFolder m_scratch;
};

// Both paths are brought to standard form before they are compared: a trailing slash, a doubled
// slash, "." and ".." make no difference. A missing other path equals nothing.
TEST_F(PathsAndNamesTest, PathsAreTheSameWhenTheirStandardFormsAre)
{
    m_scratch.makeFolder("doc");
    const struct {
        QString path;
        std::optional<QString> other;
        bool equal;
    } cases[] = {
        {at("doc"), at("doc/"), true},
        {at("doc"), at("other/../doc"), true},
        {at("doc"), m_scratch.path() + QStringLiteral("//doc/."), true},
        {QStringLiteral("/"), QStringLiteral("//"), true},
        // Case counts on a disk where "Doc" and "doc" are two items.
        {at("doc"), at("Doc/"), false},
        {at("doc"), at("documents"), false},
        {at("doc"), std::nullopt, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tnIsEqualToPath(c.path, c.other), c.equal) << c.path.toStdString() << " vs " << c.other.value_or("nil").toStdString();
}

// Runs each pair through the full test and the fast one. They differ where the text has to be
// resolved first: "x/../doc/file" lies in "doc", but its text does not begin with the parent's
// path, so the fast test says no. An empty path or parent, or a missing parent, gives false in
// both.
TEST_F(PathsAndNamesTest, AChildLiesStrictlyInsideItsParent)
{
    const struct {
        QString path;
        std::optional<QString> parent;
        bool child;
        bool fastChild;
    } cases[] = {
        {at("doc/file"), at("doc"), true, true},
        {at("documents"), at("doc"), false, false}, // a sibling whose name starts with the parent's
        {at("doc"), at("doc"), false, false}, // never a child of itself
        {at("doc/"), at("doc"), false, false},
        {at("doc/a/b"), at("doc/"), true, true},
        {at("doc/../doc/file"), at("doc"), true, true}, // the fast test reads the text as it is
        {at("x/../doc/file"), at("doc"), true, false},
        {at("Doc/file"), at("doc"), false, false}, // case counts here
        {QStringLiteral("/a"), QStringLiteral("/"), true, true},
        {QStringLiteral("/"), QStringLiteral("/"), false, false},
        {QString(), at("doc"), false, false},
        {at("doc/file"), QString(), false, false},
        {at("doc/file"), std::nullopt, false, false},
    };
    for (const auto &c : cases) {
        const std::string what = c.path.toStdString() + " in " + c.parent.value_or(QStringLiteral("nil")).toStdString();
        EXPECT_EQ(tnIsChildOf(c.path, c.parent), c.child) << what;
        EXPECT_EQ(tnFastIsChildOf(c.path, c.parent), c.fastChild) << what;
    }
}

TEST_F(PathsAndNamesTest, OnADiskThatIgnoresCaseNamesMatchWhateverTheirCase)
{
    ScratchMount fat(ScratchMount::Kind::Fat);
    // Mounting may not be possible on the machine at hand. The test is then reported as skipped
    // with the reason, not as failed.
    if (!fat.isMounted())
        GTEST_SKIP() << fat.skipReason().toStdString();
    QDir().mkpath(fat.path("Documents/Sub"));
    EXPECT_TRUE(tnIsEqualToPath(fat.path("Documents"), fat.path("DOCUMENTS/")));
    EXPECT_TRUE(tnIsChildOf(fat.path("documents/sub"), fat.path("Documents")));
    // The fast test compares the text and does not ask the disk, so "documents" and "Documents"
    // stay different here too.
    EXPECT_FALSE(tnFastIsChildOf(fat.path("documents/sub"), fat.path("Documents")));
    // The mount point's own name lies on the disk above, where case counts.
    EXPECT_FALSE(tnIsEqualToPath(fat.path("Documents"), fat.path().toUpper() + QStringLiteral("/Documents")));
}

// The path is put in standard form first, so "/usr/./lib/../bin" becomes "/usr/bin" and its parent
// is "/usr". The root, a single name and an empty path have no parent to return; a relative path
// with a folder in it does.
TEST_F(PathsAndNamesTest, TheParentOfAPath)
{
    const struct {
        const char *path;
        const char *parent; // nullptr: nil
    } cases[] = {
        {"/", nullptr},
        {"/usr", "/"},
        {"/usr/lib/", "/usr"},
        {"/usr/./lib/../bin", "/usr"},
        {"relative/name", "relative"},
        {"name", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> parent = tnParentPathOfPath(QString::fromUtf8(c.path));
        // A null parent in the table stands for an empty optional. The check comes before the
        // conversion so that nil and an empty string stay distinct.
        EXPECT_EQ(parent, c.parent ? std::optional(QString::fromUtf8(c.parent)) : std::nullopt) << c.path;
    }
}

// The level count limits how many items are looked at, and the two functions start at different
// ones. The first begins with the path itself, the second with its parent. For the file with 3
// levels, the first sees "file", "two" and "one" and misses the package, while the second sees
// "two", "one" and "Tool.app" and finds it. With 0 levels nothing is looked at.
TEST_F(PathsAndNamesTest, APackageIsFoundNoFurtherUpThanAsked)
{
    const QString file = m_scratch.makeFile("Tool.app/one/two/file");
    m_scratch.makeFolder("plain/one/two");
    const struct {
        QString path;
        quint32 levels;
        bool itselfOrInside;
        bool inside;
    } cases[] = {
        // The package is the file's third folder up: the fourth item looked at.
        {file, 4, true, true},
        {file, 3, false, true},
        {file, 0, false, false},
        {at("Tool.app"), 1, true, false},
        {at("Tool.app/one"), 2, true, true},
        {at("plain/one/two"), 100, false, false},
        {at("missing/file"), 10, false, false},
        {QStringLiteral("/"), 10, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tnIsPathPackageOrPartOfPackageCheckingMaxLevels(c.path, c.levels), c.itselfOrInside)
            << c.path.toStdString() << " " << c.levels;
        EXPECT_EQ(tnIsPathPartOfPackageCheckingMaxLevels(c.path, c.levels), c.inside) << c.path.toStdString() << " " << c.levels;
    }
}

// A path that is free comes back in standard form, otherwise the first free number is used: with
// "twice.txt" and "twice-1.txt" taken, the answer is "twice-2.txt". For files the number goes
// before the last extension only, so "archive.tar.gz" becomes "archive.tar-1.gz". The leading dot
// of ".profile" does not start an extension.
TEST_F(PathsAndNamesTest, AFreePathIsNumberedAfterTheNameAndBeforeTheExtension)
{
    m_scratch.makeFile("report.txt");
    m_scratch.makeFile("twice.txt");
    m_scratch.makeFile("twice-1.txt");
    m_scratch.makeFolder("my.folder");
    m_scratch.makeFile(".profile");
    m_scratch.makeFile("archive.tar.gz");
    // The link's target does not exist. A check that follows links would take this name for free,
    // although the link itself occupies it.
    m_scratch.makeLink("dangling", "nowhere");
    // 251 letters and ".txt" make a name of 255 characters, which can still be created. With "-1"
    // added it would have 257.
    const QString longName = QString(251, u'x') + QStringLiteral(".txt");
    m_scratch.makeFile(longName);
    const struct {
        QString path;
        std::optional<QString> unique;
    } cases[] = {
        {at("report.txt"), at("report-1.txt")},
        {at("twice.txt"), at("twice-2.txt")},
        {at("my.folder"), at("my.folder-1")}, // a folder's name is numbered whole
        {at("my.folder/"), at("my.folder-1")},
        {at(".profile"), at(".profile-1")},
        {at("archive.tar.gz"), at("archive.tar-1.gz")},
        {at("dangling"), at("dangling-1")}, // a dangling link is something
        {at("free.txt"), at("free.txt")},
        {at("sub/../free.txt/"), at("free.txt")},
        // "xxx…x-1.txt" is longer than a name may be: no variant can be told free.
        {m_scratch.path(longName), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tnUniquePathOfPath(c.path), c.unique) << c.path.toStdString();
}

// Two rules hide items here: names that begin with a dot, and names listed in the folder's
// ".hidden" file, which hides "listed". The expected order is part of the check, with "Tool.app"
// before the lower-case names. An empty folder gives an empty list, but a missing one gives no
// list at all.
TEST_F(PathsAndNamesTest, VisibleContentsLeaveOutWhatLaunchServicesHides)
{
    m_scratch.makeFile("folder/b");
    m_scratch.makeFile("folder/a");
    m_scratch.makeFile("folder/.dot");
    m_scratch.makeFile("folder/listed");
    m_scratch.makeFile("folder/.hidden", "listed\n");
    m_scratch.makeFolder("folder/Tool.app");
    m_scratch.makeFolder("empty");
    EXPECT_EQ(tnVisibleDirectoryContentsAtPath(at("folder"), false),
        (QStringList {QStringLiteral("Tool.app"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(tnVisibleDirectoryContentsAtPath(at("empty"), true), QStringList());
    EXPECT_FALSE(tnVisibleDirectoryContentsAtPath(at("missing"), false).has_value());
}

// The two readers accept different things, so each has its own column: the framework layout with
// "Resources/Info.plist" is found by the uncached one alone, and the plain folder by the cached
// one alone. "Broken.app" has a property list whose root is an array, which gives no dictionary in
// either.
TEST_F(PathsAndNamesTest, InformationDictionaries)
{
    const QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>CFBundleIdentifier</key><string>org.example.tool</string></dict></plist>";
    m_scratch.makeFile("Tool.app/Contents/Info.plist", plist);
    m_scratch.makeFile("Kit.framework/Resources/Info.plist", plist);
    m_scratch.makeFile("Folder/Contents/Info.plist", plist);
    m_scratch.makeFile("Broken.app/Contents/Info.plist", "<plist><array/></plist>");
    const struct {
        const char *relative;
        bool cached;
        bool uncached;
    } cases[] = {
        {"Tool.app", true, true},
        {"Kit.framework", false, true},
        // A folder that is no package is read by the bundle object, but its
        // Info.plist is no package's.
        {"Folder", true, false},
        {"Broken.app", false, false},
        {"Missing.app", false, false},
    };
    for (const auto &c : cases) {
        const auto cached = tnInfoDictionaryForPath(at(c.relative));
        const auto uncached = tnInfoDictionaryForPathUncached(at(c.relative));
        EXPECT_EQ(cached != nullptr, c.cached) << c.relative;
        EXPECT_EQ(uncached != nullptr, c.uncached) << c.relative;
        // The dictionary is looked into only when there is one, since several cases expect null
        // and the check above does not stop the test.
        if (uncached) {
            EXPECT_EQ(uncached->stringForKey(QStringLiteral("CFBundleIdentifier")), QStringLiteral("org.example.tool"));
        }
    }
}

// A name is taken from the path's last part even when nothing exists there, and a colon in a file
// name is kept as it is.
TEST_F(PathsAndNamesTest, DisplayNamesAlongAPath)
{
    m_scratch.makeFile("a folder/file:with colon");
    EXPECT_EQ(tnDisplayNameOfPath(at("a folder/file:with colon")), QStringLiteral("file:with colon"));
    EXPECT_EQ(tnDisplayNameOfPath(at("missing name")), QStringLiteral("missing name"));
    const QStringList names = TNCoreUtils::QFCPathDisplayNames(at("a folder/file:with colon"));
    // Stops the test when the list is too short, because the lines below take its first and its
    // last two entries.
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.first(), QStringLiteral("/"));
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList {QStringLiteral("a folder"), QStringLiteral("file:with colon")}));
    // One entry for the root, one for each part of the scratch path, and two for the folder and
    // the file. A scratch path "/tmp/x" has two slashes, which gives 2 + 3 = 5 names.
    EXPECT_EQ(names.size(), m_scratch.path().count(u'/') + 3);
}

} // namespace
