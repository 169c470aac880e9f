#include "platform/metadata/NSMetadataQuery.h"

#include "platform/metadata/DirectoryWalker.h"
#include "platform/testing/WithoutReadOverride.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// What an observer saw: the notification and the query's state at that moment.
struct Heard {
    QString name; // without the "NSMetadataQuery" and "Notification" around it
    qsizetype resultCount;
    bool gathering;

    friend bool operator==(const Heard &, const Heard &) = default;
    friend void PrintTo(const Heard &h, std::ostream *out)
    {
        *out << h.name.toStdString() << "(" << h.resultCount << (h.gathering ? ", gathering)" : ")");
    }
};

// Records the query's notifications, registered as the manager does: the four
// names, for this query only.
class Recorder {
public:
    explicit Recorder(NSMetadataQuery *query)
    {
        for (const NSNotificationName &name :
             {NSMetadataQueryDidStartGatheringNotification, NSMetadataQueryGatheringProgressNotification,
              NSMetadataQueryDidFinishGatheringNotification, NSMetadataQueryDidUpdateNotification}) {
            NSNotificationCenter::defaultCenter()->addObserver(this, [this, query](const NSNotification &n) {
                QString shortName = n.name;
                shortName.remove(QStringLiteral("NSMetadataQuery")).remove(QStringLiteral("Notification"));
                heard.push_back({shortName, query->resultCount(), query->isGathering()});
                if (onHeard)
                    onHeard(heard.back());
            }, name, query);
        }
    }
    ~Recorder() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

    std::vector<Heard> heard;
    std::function<void(const Heard &)> onHeard;
};

// Holds the walk before a chosen folder until the main thread lets it go; a
// stop of the walk lets it go too, so a failing test cannot hang on the join.
// It also notes every folder the walk reads.
class WalkGate {
public:
    explicit WalkGate(QString folder) : m_folder(QFile::encodeName(folder).toStdString())
    {
        platform::setGatheringObserver([this](std::string_view path, std::stop_token stop) {
            {
                const std::lock_guard lock(m_mutex);
                m_visited.emplace(path);
            }
            if (path != m_folder)
                return;
            const std::stop_callback openOnStop(stop, [this] { open(); });
            std::unique_lock lock(m_mutex);
            m_held = true;
            m_changed.wait_for(lock, 30s, [this] { return m_open; });
        });
    }
    ~WalkGate() { platform::setGatheringObserver({}); }

    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool held()
    {
        const std::lock_guard lock(m_mutex);
        return m_held;
    }
    bool visited(const QString &folder)
    {
        const std::lock_guard lock(m_mutex);
        return m_visited.contains(QFile::encodeName(folder).toStdString());
    }

private:
    const std::string m_folder;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
    std::set<std::string> m_visited;
};

class NSMetadataQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "platform_metadata_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv); // lives until the process ends
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_root = QDir::cleanPath(m_folder.path());
        qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(m_root));
    }
    void TearDown() override { qunsetenv("PLATFORM_METADATA_SCOPE"); }

    // A bundle folder with a little inside, as the bench tree has them.
    QString makeBundle(const QString &relative)
    {
        makeFolder(relative + "/Contents/MacOS");
        writeFile(relative + "/Contents/Info.plist");
        return m_root + '/' + relative;
    }
    void makeFolder(const QString &relative) { ASSERT_TRUE(QDir(m_root).mkpath(relative)) << relative.toStdString(); }
    void writeFile(const QString &relative)
    {
        makeFolder(QFileInfo(relative).path());
        QFile file(m_root + '/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
    }
    void makeLink(const QString &target, const QString &relative)
    {
        ASSERT_TRUE(QFile::link(target, m_root + '/' + relative)) << relative.toStdString();
    }

    static void configure(NSMetadataQuery &query, double interval)
    {
        query.setPredicate(NSPredicate::predicateWithFormat(
            QStringLiteral("%K = %@ AND %K = %@"),
            {kMDItemKind, QStringLiteral("Application"), kMDItemFSName, QStringLiteral("Frestle.app")}));
        query.setSearchScopes({NSMetadataQueryLocalComputerScope});
        query.setNotificationBatchingInterval(interval);
    }

    // Runs the event loop until the condition holds after some notification,
    // or fails after a generous time so that a hang shows as a failure.
    static bool runUntil(const std::function<bool()> &done)
    {
        if (done())
            return true;
        QEventLoop loop;
        QTimer::singleShot(30s, &loop, &QEventLoop::quit);
        const int key = 0;
        NSNotificationCenter::defaultCenter()->addObserver(&key, [&](const NSNotification &) {
            if (done())
                loop.quit();
        }, {}, nullptr);
        loop.exec();
        NSNotificationCenter::defaultCenter()->removeObserver(&key);
        return done();
    }

    static bool finished(const Recorder &recorder)
    {
        return !recorder.heard.empty() && recorder.heard.back().name == "DidFinishGathering";
    }

    static QSet<QString> resultPaths(const NSMetadataQuery &query)
    {
        QSet<QString> paths;
        for (qsizetype i = 0; i < query.resultCount(); ++i)
            paths << query.resultAtIndex(i).valueForAttribute(kMDItemPath).toString();
        return paths;
    }

    // Gathers the whole scope with a second query. Its finish comes after
    // anything the gathering threads of earlier queries had queued.
    void gatherOnceMore()
    {
        NSMetadataQuery query;
        configure(query, 0);
        Recorder recorder(&query);
        ASSERT_TRUE(query.startQuery());
        ASSERT_TRUE(runUntil([&] { return finished(recorder); }));
    }

    QTemporaryDir m_folder;
    QString m_root;
};

TEST_F(NSMetadataQueryTest, FindsApplicationBundlesByNameWithoutFollowingLinks)
{
    const QSet<QString> expected = {
        makeBundle("Applications/Frestle.app"),
        makeBundle("Applications/Frestle.app/Contents/Helpers/Frestle.app"), // inside another bundle
        makeBundle("Users/me/Downloads/Frestle 2.1/Frestle.app"),
        makeBundle("Users/me/.Trash/Frestle.app"),
        makeBundle("Users/me/Résumé/Frestle.app"),
    };
    // Links back up the tree and across it: followed, they would never end.
    makeLink(m_root, "Users/me/Downloads/loop");
    makeLink("..", "Users/me/Downloads/Frestle 2.1/up");
    makeLink(m_root + "/Applications/Frestle.app", "Users/me/Frestle.app");
    // Look-alikes.
    makeBundle("Users/me/Desktop/frestle.app");
    makeBundle("Users/me/Desktop/Frestle.App");
    makeBundle("Users/me/Desktop/Frestle.appex");
    makeBundle("Users/me/Desktop/Frestle.app copy");
    makeFolder("Users/me/Desktop/Frestle");
    writeFile("Users/me/Documents/Frestle.app");
    // Names that are not UTF-8 are walked without harm; a path through one
    // cannot be a string that names the bundle again, so it is no result.
    const QByteArray odd = QFile::encodeName(m_root) + "/Odd\xff\xfe";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((odd + "/Frestle.app").constData(), 0755), 0);
    const int file = ::open((odd + "/x\xc3").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    const auto removeOdd = qScopeGuard([&odd] { // Qt cannot name these to remove them
        ::unlink((odd + "/x\xc3").constData());
        ::rmdir((odd + "/Frestle.app").constData());
        ::rmdir(odd.constData());
    });

    NSMetadataQuery query;
    configure(query, 0.05);
    Recorder recorder(&query);
    ASSERT_TRUE(query.startQuery());
    ASSERT_TRUE(runUntil([&] { return finished(recorder); }));

    EXPECT_EQ(resultPaths(query), expected);
    for (const NSMetadataItem &item : query.results()) {
        EXPECT_EQ(item.valueForAttribute(kMDItemFSName).toString(), "Frestle.app");
        EXPECT_EQ(item.valueForAttribute(kMDItemKind).toString(), "Application");
    }
    EXPECT_FALSE(query.resultAtIndex(query.resultCount()).valueForAttribute(kMDItemPath).isValid());
    EXPECT_TRUE(query.isStarted());
    EXPECT_FALSE(query.isGathering());
}

TEST_F(NSMetadataQueryTest, ResultsOfOneBatchComeInOneProgressNotificationBeforeTheFinish)
{
    QSet<QString> expected;
    for (int i = 0; i < 12; ++i)
        expected << makeBundle(QStringLiteral("Folder %1/Frestle.app").arg(i));

    // An interval longer than any test: all that is found waits for the end,
    // where it comes in one progress notification, then the finish.
    NSMetadataQuery query;
    configure(query, 3600);
    Recorder recorder(&query);
    ASSERT_TRUE(query.startQuery());
    ASSERT_TRUE(runUntil([&] { return finished(recorder); }));

    const std::vector<Heard> sequence = {
        {"DidStartGathering", 0, true},
        {"GatheringProgress", 12, true},
        {"DidFinishGathering", 12, false},
    };
    EXPECT_EQ(recorder.heard, sequence);
    EXPECT_EQ(resultPaths(query), expected);
}

TEST_F(NSMetadataQueryTest, ResultsGrowWithEachBatchWhileGathering)
{
    const QString early = makeBundle("early/Frestle.app");
    makeFolder("late/sub");
    const QString late = makeBundle("late/sub/Frestle.app");
    WalkGate gate(m_root + "/late");

    // The walk is held before "late", so the first batch can only hold the
    // early bundle; the handler lets the walk go on.
    NSMetadataQuery query;
    configure(query, 0.01);
    Recorder recorder(&query);
    std::vector<QSet<QString>> seenPaths;
    recorder.onHeard = [&](const Heard &heard) {
        seenPaths.push_back(resultPaths(query));
        if (heard.name == "GatheringProgress")
            gate.open();
    };
    ASSERT_TRUE(query.startQuery());
    ASSERT_TRUE(runUntil([&] { return finished(recorder); }));

    EXPECT_TRUE(gate.held());
    const std::vector<Heard> sequence = {
        {"DidStartGathering", 0, true},
        {"GatheringProgress", 1, true},
        {"GatheringProgress", 2, true},
        {"DidFinishGathering", 2, false},
    };
    EXPECT_EQ(recorder.heard, sequence);
    ASSERT_EQ(seenPaths.size(), 4u);
    EXPECT_EQ(seenPaths[1], QSet<QString>{early});
    EXPECT_EQ(seenPaths[2], (QSet<QString>{early, late}));
}

TEST_F(NSMetadataQueryTest, StopEndsGatheringAtOnceAndNothingFollows)
{
    const QString early = makeBundle("early/Frestle.app");
    makeBundle("late/one/Frestle.app");
    makeBundle("late/two/Frestle.app");
    WalkGate gate(m_root + "/late");

    NSMetadataQuery query;
    configure(query, 0.01);
    Recorder recorder(&query);
    recorder.onHeard = [&](const Heard &heard) {
        if (heard.name == "GatheringProgress")
            query.stopQuery(); // the walk waits at "late"; the stop must end it
    };
    ASSERT_TRUE(query.startQuery());
    ASSERT_TRUE(runUntil([&] { return query.isStopped(); }));
    EXPECT_TRUE(gate.held());
    EXPECT_FALSE(query.isStarted());
    EXPECT_FALSE(query.isGathering());

    // The stop is seen before the held folder is read, so nothing below it is.
    EXPECT_TRUE(gate.visited(m_root + "/early"));
    EXPECT_FALSE(gate.visited(m_root + "/late/one"));
    EXPECT_FALSE(gate.visited(m_root + "/late/two"));

    gatherOnceMore();
    const std::vector<Heard> sequence = {
        {"DidStartGathering", 0, true},
        {"GatheringProgress", 1, true},
    };
    EXPECT_EQ(recorder.heard, sequence);
    EXPECT_EQ(resultPaths(query), QSet<QString>{early}); // results stay as they were
}

TEST_F(NSMetadataQueryTest, RestartGathersAfreshAfterAStop)
{
    const QString first = makeBundle("a/Frestle.app");
    NSMetadataQuery query;
    configure(query, 0.01);
    Recorder recorder(&query);
    ASSERT_TRUE(query.startQuery());
    ASSERT_TRUE(runUntil([&] { return finished(recorder); }));
    EXPECT_FALSE(query.startQuery()); // still running: results are live until a stop
    EXPECT_EQ(platform::queryStartFailure(query), "the query is running already");

    ASSERT_TRUE(QDir(first).removeRecursively());
    const QString second = makeBundle("b/Frestle.app");
    query.stopQuery();
    recorder.heard.clear();
    ASSERT_TRUE(query.startQuery());
    EXPECT_EQ(query.resultCount(), 0);
    ASSERT_TRUE(runUntil([&] { return finished(recorder); }));
    EXPECT_EQ(resultPaths(query), QSet<QString>{second});
    EXPECT_EQ(recorder.heard.size(), 3u);
}

TEST_F(NSMetadataQueryTest, DestroyingAGatheringQueryIsSafe)
{
    makeBundle("early/Frestle.app");
    makeBundle("late/Frestle.app");
    WalkGate gate(m_root + "/late");

    // Destroyed by its own observer while its walk waits, and another one
    // destroyed right after it started.
    auto query = std::make_unique<NSMetadataQuery>();
    configure(*query, 0.01);
    std::vector<QString> heard;
    const int observer = 0;
    NSNotificationCenter::defaultCenter()->addObserver(&observer, [&](const NSNotification &n) {
        heard.push_back(n.name);
        if (n.name == NSMetadataQueryGatheringProgressNotification)
            query.reset();
    }, {}, query.get());
    ASSERT_TRUE(query->startQuery());
    auto started = std::make_unique<NSMetadataQuery>();
    configure(*started, 0);
    ASSERT_TRUE(started->startQuery());
    started.reset();

    ASSERT_TRUE(runUntil([&] { return !query; }));
    gatherOnceMore();
    NSNotificationCenter::defaultCenter()->removeObserver(&observer);
    EXPECT_EQ(heard, (std::vector<QString>{NSMetadataQueryDidStartGatheringNotification,
                                           NSMetadataQueryGatheringProgressNotification}));
}

using platform::testing::WithoutReadOverride;

TEST_F(NSMetadataQueryTest, FolderThatCannotBeReadIsPassedOver)
{
    const QString readable = makeBundle("open/Frestle.app");
    makeBundle("closed/Frestle.app");
    makeBundle("listable/Frestle.app");
    const QByteArray closed = QFile::encodeName(m_root + "/closed");
    const QByteArray listable = QFile::encodeName(m_root + "/listable");
    ASSERT_EQ(::chmod(closed.constData(), 0), 0);
    ASSERT_EQ(::chmod(listable.constData(), 0444), 0); // its names show, its folders do not open
    const auto reopen = qScopeGuard([&] {
        ::chmod(closed.constData(), 0755);
        ::chmod(listable.constData(), 0755);
    });

    const WithoutReadOverride asPlainUser;
    const int probe = ::open(closed.constData(), O_RDONLY | O_DIRECTORY);
    if (probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "this user reads folders without permission";
    }

    NSMetadataQuery query;
    configure(query, 0.01);
    Recorder recorder(&query);
    ASSERT_TRUE(query.startQuery());
    ASSERT_TRUE(runUntil([&] { return finished(recorder); }));
    // The bundle's own folder in "listable" is a result even though it cannot
    // be entered: its name and type came with the listing.
    EXPECT_EQ(resultPaths(query), (QSet<QString>{readable, m_root + "/listable/Frestle.app"}));
    EXPECT_EQ(platform::unreadableFolderCount(query), 2) << "closed, and the bundle in listable";
}

TEST_F(NSMetadataQueryTest, RefusesToStartWhatItCannotSearch)
{
    struct Case {
        const char *what;
        std::function<void(NSMetadataQuery &)> setUp;
        const char *reason;
    };
    const Case cases[] = {
        {"no predicate", [](NSMetadataQuery &) {}, "the query has no predicate"},
        {"path attribute",
         [](NSMetadataQuery &q) {
             q.setPredicate(NSPredicate::predicateWithFormat("%K = %@", {kMDItemPath, "/x"}));
         },
         "the attribute kMDItemPath cannot be searched (kMDItemFSName and kMDItemKind can)"},
        {"home scope",
         [](NSMetadataQuery &q) {
             configure(q, 1);
             q.setSearchScopes({NSMetadataQueryLocalComputerScope, "NSMetadataQueryUserHomeScope"});
         },
         "the search scope \"NSMetadataQueryUserHomeScope\" is not supported"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NSMetadataQuery query;
        c.setUp(query);
        Recorder recorder(&query);
        EXPECT_FALSE(query.startQuery());
        EXPECT_EQ(platform::queryStartFailure(query).toStdString(), c.reason);
        EXPECT_FALSE(query.isStarted());
        EXPECT_FALSE(query.isGathering());
        EXPECT_TRUE(recorder.heard.empty());
    }
}

} // namespace
