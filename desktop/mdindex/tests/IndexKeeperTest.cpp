// The index kept over real folders: it answers what a walk of the disk finds,
// sees a change made before a search however changes are reported to it (a
// mark on the file system, a watch per folder, or none past the watch
// budget), and survives a restart by checking rather than walking.
#include "desktop/mdindex/IndexKeeper.h"

#include "platform/metadata/DirectoryWalker.h"
#include "platform/metadata/EntryMatcher.h"
#include "platform/metadata/NSMetadataItem.h"
#include "platform/testing/PrivateSessionTest.h"
#include "platform/testing/WithoutReadOverride.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Paths print as text when an expectation fails.
void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << bytes.toStdString();
}

namespace {

using mdindex::IndexKeeper;
using platform::MetadataIndexStatus;
using platform::testing::waitUntil;

// One question, put both to the index and to a walk of the disk. An empty list of names accepts
// any name; what serves in failure messages.
struct Query {
    const char *what;
    QByteArrayList names;
    QStringList kinds;
};

// The ways a change reaches the index.
struct Reporting {
    const char *what;
    bool fileSystemMarks;
    size_t watchLimit;
};

// Tests pick these by position: settings() takes the first by default, and others name 1 and 2, so
// the order matters.
const Reporting kReportings[] = {
    {"a mark on the file system, where permitted", true, 0},
    {"a watch per folder", false, 0},
    {"two watches, every other folder looked at by the search", false, 2},
};

// All of these ask for folders or applications, which the index can answer alone. The first is
// also used by position, with a known count of results on the starting disk.
const Query kQueries[] = {
    {"applications named Frestle.app", {"Frestle.app"}, {QStringLiteral("Application")}},
    {"every application", {}, {QStringLiteral("Application")}},
    {"every folder", {}, {QStringLiteral("Folder")}},
    {"folders named Contents", {"Contents"}, {QStringLiteral("Folder")}},
};

class IndexKeeperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::testing::ensureCoreApplication();
        // A fatal failure in SetUp keeps the test's body from running on a disk that is not there.
        ASSERT_TRUE(m_disk.isValid() && m_cache.isValid());
        // The index does not answer for a root reached through a link, so a temporary folder
        // behind one is resolved here, before its path becomes scope and search root.
        m_root = QDir(m_disk.path()).canonicalPath();
        makeDisk();
    }

    // The folders every test starts from (again, for each way of reporting).
    void makeDisk()
    {
        ASSERT_TRUE(QDir(m_root).removeRecursively() && QDir().mkpath(m_root));
        // A saved index from an earlier round would be loaded instead of built. The result is not
        // looked at, since at first there is no such file.
        QFile::remove(m_cache.path() + QStringLiteral("/folders.index"));
        // Around the true matches stand near misses: another case, a longer name, and a bundle
        // within a bundle. The chain down to f gives a folder far below those that get a watch
        // when only two are allowed.
        for (const char *folder : {"Applications/Frestle.app/Contents/MacOS", "Applications/Other.app/Contents",
                                   "Users/me/Desktop/Frestle.app/Contents/Resources", "Users/me/frestle.app",
                                   "Users/me/Frestle.app.zip", "Users/me/Frestle.app/Frestle.app",
                                   "Library/a/b/c/d/e/f"})
            ASSERT_TRUE(QDir().mkpath(m_root + u'/' + QLatin1String(folder)));
        // A plain file with a similar name and a link to a bundle: neither is a folder of the name
        // asked for.
        QFile file(m_root + QStringLiteral("/Users/me/Desktop/Frestle.app.file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(m_root + QStringLiteral("/Applications/Frestle.app"),
                                m_root + QStringLiteral("/Users/me/Frestle link.app")));
    }

    mdindex::KeeperSettings settings(const Reporting &reporting = kReportings[0]) const
    {
        mdindex::KeeperSettings settings;
        // The scope is the test's own folder alone, so nothing else on the machine enters the
        // index or the answers.
        settings.scopeFolders = {QFile::encodeName(m_root).toStdString()};
        settings.indexFile = m_cache.path() + QStringLiteral("/folders.index");
        settings.fileSystemMarks = reporting.fileSystemMarks;
        settings.watchLimit = reporting.watchLimit;
        settings.background = false;
        return settings;
    }

    QString path(const char *relative) const { return m_root + u'/' + QLatin1String(relative); }

    // Starts a keeper and waits until it can answer. It returns a value, so it uses EXPECT, as
    // gtest's ASSERT works in void functions alone; after a timeout the keeper is still returned.
    std::unique_ptr<IndexKeeper> startedKeeper(const mdindex::KeeperSettings &settings)
    {
        auto keeper = std::make_unique<IndexKeeper>(settings);
        keeper->start();
        // start() returns before the index is prepared. A search made until then must say
        // NotReady, so that a caller does not take an empty answer for the truth.
        EXPECT_FALSE(keeper->isReady());
        EXPECT_EQ(keeper->search({}, {QStringLiteral("Folder")}, {QFile::encodeName(m_root)}, 0).status,
                  MetadataIndexStatus::NotReady);
        EXPECT_TRUE(waitUntil([&] { return keeper->isReady(); }, std::chrono::seconds(30)));
        return keeper;
    }

    // Every page of an answer.
    static std::set<QByteArray> answer(IndexKeeper &keeper, const Query &query, const QByteArrayList &roots,
                                       MetadataIndexStatus *status = nullptr, int pagePaths = 4096, int *pages = nullptr)
    {
        std::set<QByteArray> paths;
        // 0 asks for the first page; each later request passes on the next value of the page
        // before it.
        quint32 after = 0;
        for (;;) {
            const mdindex::SearchAnswer page = keeper.search(query.names, query.kinds, roots, after, pagePaths);
            if (pages)
                ++*pages;
            if (status)
                *status = page.status;
            for (const QByteArray &p : page.paths)
                EXPECT_TRUE(paths.insert(p).second) << "given twice: " << p.toStdString();
            // Complete ends the loop, and so do NotReady and NotCovered; the caller learns which
            // from status, which holds the last page's.
            if (page.status != MetadataIndexStatus::More)
                return paths;
            after = page.next;
        }
    }

    // Asks over the whole test disk and insists on Complete, so a refused search cannot pass for
    // an empty result.
    std::set<QByteArray> answer(IndexKeeper &keeper, const Query &query) const
    {
        MetadataIndexStatus status;
        std::set<QByteArray> paths = answer(keeper, query, {QFile::encodeName(m_root)}, &status);
        EXPECT_EQ(status, MetadataIndexStatus::Complete) << query.what;
        return paths;
    }

    // What the metadata query's walk finds for the same question.
    std::set<QByteArray> walk(const Query &query) const
    {
        // Names and kinds become comparisons of one predicate, which goes through the same matcher
        // as the metadata query and so gives an answer independent of the index.
        QList<platform::PredicateComparison> comparisons;
        for (const QByteArray &name : query.names)
            comparisons.append({kMDItemFSName, QString::fromUtf8(name)});
        for (const QString &kind : query.kinds)
            comparisons.append({kMDItemKind, kind});
        const platform::CompiledEntryMatcher compiled = platform::EntryMatcher::compile(NSPredicate(comparisons));
        // The lock lets the walker call back from several threads at once while they fill one set.
        std::mutex mutex;
        std::set<QByteArray> found;
        platform::walkDirectories(platform::localComputerScope({QFile::encodeName(m_root).toStdString()}),
                                  *compiled.matcher, {}, [&](std::string &&p, platform::ItemKind) {
                                      const std::lock_guard lock(mutex);
                                      found.insert(QByteArray::fromStdString(p));
                                  });
        return found;
    }

    // The paths of the folders of that name in the index itself.
    static std::set<QByteArray> indexed(const IndexKeeper &keeper, std::string_view name)
    {
        // Reads the index directly, without a search and the look at the disk that a search may
        // take. This tells what is stored from what a search finds out.
        std::set<QByteArray> paths;
        keeper.index()->forEachNamed(name, [&](mdindex::EntryId id) {
            paths.insert(QByteArray::fromStdString(keeper.index()->path(id)));
        });
        return paths;
    }

    void expectEveryChangeSeen(const Reporting &reporting);

    void expectAnswersAsTheWalk(IndexKeeper &keeper, const char *when)
    {
        // Compares each query with a fresh walk, so no list of expected paths has to be kept in
        // step with the changes a test makes.
        for (const Query &query : kQueries)
            EXPECT_EQ(answer(keeper, query), walk(query)) << when << ": " << query.what;
    }

    // The saved index lives in a second folder, so writing it does not alter the disk that is
    // being indexed.
    QTemporaryDir m_disk;
    QTemporaryDir m_cache;
    QString m_root;
};

TEST_F(IndexKeeperTest, AnswersWhatAWalkOfTheDiskFinds)
{
    const std::unique_ptr<IndexKeeper> keeper = startedKeeper(settings());
    // No saved index exists yet, so this one must come from a build.
    EXPECT_FALSE(keeper->preparation().loaded);
    expectAnswersAsTheWalk(*keeper, "built");
    // The four are Applications/Frestle.app, Users/me/Desktop/Frestle.app, Users/me/Frestle.app
    // and the Frestle.app inside that last one.
    EXPECT_EQ(answer(*keeper, kQueries[0]).size(), 4u) << "three bundles and one inside another; no file, link or case";
}

TEST_F(IndexKeeperTest, ASearchSeesEveryChangeMadeBeforeIt)
{
    for (const Reporting &reporting : kReportings) {
        SCOPED_TRACE(reporting.what);
        // Each way of reporting starts from the same disk, without the changes or the saved index
        // of the round before.
        makeDisk();
        expectEveryChangeSeen(reporting);
    }
}

void IndexKeeperTest::expectEveryChangeSeen(const Reporting &reporting)
{
    // One keeper lives through all the changes, so an error left by an early one can still show in
    // a later comparison.
    const std::unique_ptr<IndexKeeper> keeper = startedKeeper(settings(reporting));
    // Made in the same temporary location as the test disk, so that a plain rename can carry a
    // tree out of the scope and back.
    const QTemporaryDir outside;
    struct Change {
        const char *what;
        std::function<bool()> make;
    };
    // The order matters: each change starts from what the one before left, as the copy renamed to
    // Old.app is the one renamed back.
    const Change changes[] = {
        {"a copy made", [&] { return QDir().mkpath(path("Users/me/Documents/Frestle.app/Contents")); }},
        {"a copy renamed", [&] { return QDir().rename(path("Users/me/Documents/Frestle.app"), path("Users/me/Documents/Old.app")); }},
        {"a copy renamed back", [&] { return QDir().rename(path("Users/me/Documents/Old.app"), path("Users/me/Documents/Frestle.app")); }},
        {"its folder moved", [&] { return QDir().rename(path("Users/me/Documents"), path("Library/a/Documents")); }},
        {"a copy deleted", [&] { return QDir(path("Library/a/Documents/Frestle.app")).removeRecursively(); }},
        {"a tree moved out of the scope", [&] { return QDir().rename(path("Applications"), outside.path() + QStringLiteral("/Applications")); }},
        {"and in again", [&] { return QDir().rename(outside.path() + QStringLiteral("/Applications"), path("Users/Applications")); }},
        {"a folder replaced by another of its name", [&] {
             // The path stays the same but the folder behind it is a new one, so what was known of
             // the old folder, its children included, must not be carried over.
             return QDir(path("Users/me/Desktop")).removeRecursively() && QDir().mkpath(path("Users/me/Desktop/New.app"));
         }},
        {"a copy made in a folder made and renamed since", [&] {
             // By the time the index handles the first reports, Made is gone and its contents
             // stand under Renamed. The last copy is made below a folder the index may not have
             // seen yet.
             return QDir().mkpath(path("Users/me/Desktop/Made/Deep")) && QDir().rename(path("Users/me/Desktop/Made"), path("Users/me/Desktop/Renamed"))
                 && QDir().mkpath(path("Users/me/Desktop/Renamed/Deep/Frestle.app/Contents"));
         }},
        {"two folders swapping names", [&] {
             // One goes to Swap, Two to One, and Swap to Two. Both names exist before and after,
             // but Frestle.app has moved from One to Two, so comparing names alone would miss it.
             return QDir().mkpath(path("Users/me/Desktop/One/Frestle.app")) && QDir().mkpath(path("Users/me/Desktop/Two"))
                 && QDir().rename(path("Users/me/Desktop/One"), path("Users/me/Desktop/Swap"))
                 && QDir().rename(path("Users/me/Desktop/Two"), path("Users/me/Desktop/One"))
                 && QDir().rename(path("Users/me/Desktop/Swap"), path("Users/me/Desktop/Two"));
         }},
    };
    for (const Change &change : changes) {
        ASSERT_TRUE(change.make()) << change.what;
        // There is no wait between the change and the search: the search itself has to take in
        // what is still pending.
        expectAnswersAsTheWalk(*keeper, change.what);
    }
}

TEST_F(IndexKeeperTest, ARestartChecksTheSavedIndexAndFindsWhatChangedMeanwhile)
{
    for (const Reporting &reporting : kReportings) {
        SCOPED_TRACE(reporting.what);
        makeDisk();
        {
            // The inner block destroys this keeper before the disk is changed, so nothing is there
            // to be told of the changes.
            const std::unique_ptr<IndexKeeper> keeper = startedKeeper(settings(reporting));
            QString error;
            ASSERT_TRUE(keeper->save(&error)) << error.toStdString();
        }
        // One change of each sort while no keeper runs: folders made deep in the tree, a tree
        // deleted, and a tree moved to another parent.
        ASSERT_TRUE(QDir().mkpath(path("Library/a/b/New.app/Frestle.app")));
        ASSERT_TRUE(QDir(path("Users/me/Desktop")).removeRecursively());
        ASSERT_TRUE(QDir().rename(path("Applications"), path("Library/Applications")));
        const std::unique_ptr<IndexKeeper> keeper = startedKeeper(settings(reporting));
        // Without this check a full rebuild would pass as well, since its answers would be just as
        // right.
        EXPECT_TRUE(keeper->preparation().loaded) << keeper->preparation().loadFailure.toStdString();
        expectAnswersAsTheWalk(*keeper, "restarted");
    }
}

// Nothing reports the changes of a folder past the watch budget: the search
// looks at it on the disk, and sees a change made deep in the tree at once.
TEST_F(IndexKeeperTest, FoldersBeyondTheWatchLimitAreLookedAtBySearches)
{
    const std::unique_ptr<IndexKeeper> keeper = startedKeeper(settings(kReportings[2]));
    // Being ready does not mean that the watches are set, so the test waits until the budget of
    // two is used up.
    EXPECT_TRUE(waitUntil([&] { return keeper->watches()->count() == 2; })) << "the watches come after the build";
    EXPECT_FALSE(keeper->marksFileSystems());
    // The folders nearest the root have them: the root and one of its own.
    const mdindex::FolderIndex &index = *keeper->index();
    // Ids start at 1, as 0 stands for no entry, and run to below idLimit(). Ids no longer in use
    // are passed over by isLive.
    for (mdindex::EntryId id = 1; id < index.idLimit(); ++id) {
        if (index.isLive(id) && index.entry(id).watch >= 0) {
            // Holds for a root, which has no parent, and for its direct children, whose parent has
            // none. Anything deeper fails.
            EXPECT_TRUE(!index.entry(id).parent || !index.entry(index.entry(id).parent).parent) << index.path(id);
        }
    }
    // Folder f lies seven levels below the root and has no watch, so the search must find both the
    // new copy and its removal on the disk.
    ASSERT_TRUE(QDir().mkpath(path("Library/a/b/c/d/e/f/Frestle.app")));
    EXPECT_EQ(answer(*keeper, kQueries[0]), walk(kQueries[0]));
    ASSERT_TRUE(QDir(path("Library/a/b/c/d/e/f/Frestle.app")).removeRecursively());
    EXPECT_EQ(answer(*keeper, kQueries[0]), walk(kQueries[0]));
}

// Whoever may administer the system gets one mark for the whole file
// system, and no watch at all.
TEST_F(IndexKeeperTest, AMarkOnTheFileSystemTakesNoWatch)
{
    const std::unique_ptr<IndexKeeper> keeper = startedKeeper(settings(kReportings[0]));
    // Asking for marks is not enough: the keeper may fall back to watches where the kernel
    // refuses, and then there is nothing to test.
    if (!keeper->marksFileSystems())
        GTEST_SKIP() << "the kernel allows no file system mark to this user";
    EXPECT_EQ(keeper->watches()->count(), 0u);
    // A mark leaves no folder unreported, so a search has none to look at on the disk.
    EXPECT_EQ(keeper->index()->unwatchedCount(), 0u);
    expectAnswersAsTheWalk(*keeper, "marked");
}

// A folder that could not be read when it was indexed (no permission), and
// may be read later: its permissions change, its modification time does not.
// It is read again once it may be read, whether its parent's watch reports
// the change, a search looks at it, or the index is loaded again.
TEST_F(IndexKeeperTest, AFolderThatCouldNotBeReadIsReadOnceItMayBe)
{
    // Must live through the whole test: a user who may override permissions could otherwise read
    // the locked folder, and no case would arise.
    const platform::testing::WithoutReadOverride enforced;
    struct Case {
        const char *what;
        const Reporting &reporting;
        bool restart;
    };
    const Case cases[] = {
        {"its parent watched", kReportings[1], false},
        {"its parent beyond the watch limit", kReportings[2], false},
        {"the index saved and loaded again", kReportings[1], true},
    };
    for (const Case &c : cases) {
        // Each case gets a folder of its own on the same disk; the earlier ones stay there,
        // readable by then.
        const QString locked = path("Users/me/Locked ") + QString::fromLatin1(c.what);
        const QByteArray lockedBytes = QFile::encodeName(locked);
        ASSERT_TRUE(QDir().mkpath(locked + QStringLiteral("/Frestle.app")));
        // Leaves the access time alone and sets the modification time back by 3600 seconds, one
        // hour. It has to follow mkpath, since making Frestle.app inside renews that time.
        const struct timespec longAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, lockedBytes.constData(), longAgo, 0), 0);
        ASSERT_EQ(::chmod(lockedBytes.constData(), 0), 0);
        // Opening must fail here, or the rest would test an ordinary readable folder.
        ASSERT_LT(::open(lockedBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0) << "modes are not enforced";

        const mdindex::KeeperSettings keeperSettings = settings(c.reporting);
        std::unique_ptr<IndexKeeper> keeper = startedKeeper(keeperSettings);
        const QByteArray copy = QFile::encodeName(locked + QStringLiteral("/Frestle.app"));
        // Looks into the index itself: the locked folder's contents must be unknown before the
        // permission is given back.
        EXPECT_FALSE(indexed(*keeper, "Frestle.app").contains(copy)) << c.what;
        if (c.restart) {
            QString error;
            ASSERT_TRUE(keeper->save(&error)) << error.toStdString();
            // The keeper goes before the permission changes, so the next one can learn of it just
            // from the saved index and the disk.
            keeper.reset();
        }
        ASSERT_EQ(::chmod(lockedBytes.constData(), 0755), 0);
        if (c.restart) {
            keeper = startedKeeper(keeperSettings);
            EXPECT_TRUE(keeper->preparation().loaded) << keeper->preparation().loadFailure.toStdString();
        }
        EXPECT_TRUE(answer(*keeper, kQueries[0]).contains(copy)) << c.what;
        // Comes after the search on purpose: what was found must now be in the index as well, not
        // merely in that one answer.
        EXPECT_EQ(indexed(*keeper, "Frestle.app"), walk(kQueries[0])) << c.what;
    }
}

TEST_F(IndexKeeperTest, AnAnswerOfManyPagesHoldsEveryFolderOnce)
{
    // Forty more folders make the answer for every folder run over several pages of 7.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(QDir().mkpath(path("Many/") + QString::number(i)));
    const std::unique_ptr<IndexKeeper> keeper = startedKeeper(settings());
    for (const Query &query : kQueries) {
        MetadataIndexStatus status;
        int pages = 0;
        const std::set<QByteArray> found = answer(*keeper, query, {QFile::encodeName(m_root)}, &status, 7, &pages);
        EXPECT_EQ(status, MetadataIndexStatus::Complete);
        EXPECT_EQ(found, walk(query)) << query.what;
        // A full page says More even when nothing is left. So 4 paths take 4 / 7 + 1 = 1 page,
        // while 14 would take 3, the last one empty.
        EXPECT_EQ(pages, int(found.size()) / 7 + 1) << query.what;
    }
}

TEST_F(IndexKeeperTest, WhatTheIndexCannotAnswerIsLeftToAWalk)
{
    const std::unique_ptr<IndexKeeper> keeper = startedKeeper(settings());
    const QByteArray root = QFile::encodeName(m_root);
    struct Case {
        const char *what;
        QStringList kinds;
        QByteArrayList roots;
        MetadataIndexStatus status;
    };
    // The index holds folders, not files or links, and nothing outside its scope. For such
    // questions it must say NotCovered instead of giving a partial answer; a folder below the
    // scope is fully known.
    const Case cases[] = {
        {"documents", {QStringLiteral("Document")}, {root}, MetadataIndexStatus::NotCovered},
        {"any kind, files too", {}, {root}, MetadataIndexStatus::NotCovered},
        {"a root outside the scope", {QStringLiteral("Folder")}, {"/"}, MetadataIndexStatus::NotCovered},
        {"a root the disk lacks", {QStringLiteral("Folder")}, {root + "/none"}, MetadataIndexStatus::NotCovered},
        {"a root through a link", {QStringLiteral("Folder")}, {root + "/Users/me/Frestle link.app"}, MetadataIndexStatus::NotCovered},
        {"a folder below the scope", {QStringLiteral("Application")}, {root + "/Users"}, MetadataIndexStatus::Complete},
    };
    for (const Case &c : cases) {
        MetadataIndexStatus status;
        // Uses the overload that takes roots and hands back the status, since the other one asks
        // over the whole disk and expects Complete. The paths themselves are not compared.
        answer(*keeper, {c.what, {}, c.kinds}, c.roots, &status);
        EXPECT_EQ(status, c.status) << c.what;
    }
}

} // namespace
