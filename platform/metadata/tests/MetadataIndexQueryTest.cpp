// The metadata query with the desktop's metadata service: its answers become
// the results, page by page; where it cannot answer, the query walks and
// leaves out what it already had; a query that plain files could match never
// asks it. A stand-in service on a connection of its own gives the answers.
#include "platform/metadata/NSMetadataQuery.h"

#include "platform/bus/DesktopBus.h"
#include "platform/metadata/MetadataIndexContract.h"
#include "platform/testing/PrivateSessionTest.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Texts as a reader wants to see them in a failure.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using platform::MetadataIndexStatus;

// One scripted answer to Search: the status and the paths sent with it.
struct Page {
    MetadataIndexStatus status;
    QByteArrayList paths;
};

// Plays the service from a script. Search hands out the pages in order and records what it was
// asked, so that a test can check both the results and the requests.
class StandInIndex : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.frestle.MetadataIndex")

public:
    std::vector<Page> pages;
    QList<uint> asked; // the position of each request
    QStringList kindsAsked;
    uint unreadableFolders = 0;

public slots:
    // Qt sends the return value as the first result of the call and the reference parameters after
    // it, so the caller gets the unreadable folders first and then the unwatched ones.
    uint Limits(uint &unwatchedFolders)
    {
        unwatchedFolders = 0;
        return unreadableFolders;
    }

    uint Search(const QByteArrayList &, const QStringList &kinds, const QByteArrayList &, uint after,
                QByteArrayList &paths, uint &next)
    {
        asked.append(after);
        kindsAsked = kinds;
        // The page follows from the number of requests so far, not from the position asked for, so
        // a wrong position shows up in asked without changing the answer. The request was just
        // appended, hence the 1 taken off.
        const size_t page = asked.size() - 1;
        // Past the end of the script, and with no script at all, the service is not ready.
        if (page >= pages.size())
            return uint(MetadataIndexStatus::NotReady);
        paths = pages[page].paths;
        // 100 after the first page and 200 after the second: numbers that a query merely counting
        // pages or paths would not send back.
        next = uint(page + 1) * 100;
        return uint(pages[page].status);
    }
};

class MetadataIndexQuery : public platform::testing::PrivateSessionTest
{
protected:
    void SetUp() override
    {
        // Comes first, because the home folder and the bus address used below belong to the
        // private session.
        PrivateSessionTest::SetUp();
        qDBusRegisterMetaType<QByteArrayList>();
        // The canonical path has no symbolic links, so the paths found can be compared with it as
        // text.
        m_root = QDir(home()).canonicalPath() + QStringLiteral("/disk");
        // The one bundle on the disk that a walk can find; the service's other paths do not exist
        // there.
        ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/On Disk/Frestle.app")));
        qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(m_root));
        m_service = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                  QStringLiteral("stand-in-metadata-service"));
        // The object is in place before the name is taken, so a caller that sees the service can
        // already reach it.
        ASSERT_TRUE(m_service.registerObject(platform::kMetadataIndexPath, &m_index, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_service.registerService(platform::kMetadataIndexService));
    }
    // Undoes SetUp in reverse, while the private session's bus is still there for the calls.
    void TearDown() override
    {
        qunsetenv("PLATFORM_METADATA_SCOPE");
        m_service.unregisterService(platform::kMetadataIndexService);
        m_service.unregisterObject(platform::kMetadataIndexPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-metadata-service"));
        PrivateSessionTest::TearDown();
    }

    // Gathers with the predicate as Frestle Manager makes it, or another; the
    // paths found and the notifications heard, in order.
    QStringList gather(const QString &kind = QStringLiteral("Application"), qsizetype *unreadableFolders = nullptr)
    {
        NSMetadataQuery query;
        query.setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("%K = %@ AND %K = %@"),
                                                            {kMDItemKind, kind, kMDItemFSName, QStringLiteral("Frestle.app")}));
        query.setNotificationBatchingInterval(0.5);
        bool finished = false;
        m_heard.clear();
        // Its address alone matters: it marks the three observers so that one call can remove them
        // all.
        const int key = 0;
        for (const NSNotificationName &name : {NSMetadataQueryDidStartGatheringNotification,
                                               NSMetadataQueryGatheringProgressNotification,
                                               NSMetadataQueryDidFinishGatheringNotification}) {
            // The name is captured by value because the loop variable changes with each round. The
            // rest is captured by reference, which holds because the observers are removed before
            // this method returns.
            NSNotificationCenter::defaultCenter()->addObserver(&key, [&, name](const NSNotification &) {
                m_heard.append(name);
                finished = finished || name == NSMetadataQueryDidFinishGatheringNotification;
            }, name, &query);
        }
        EXPECT_TRUE(query.startQuery());
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        NSNotificationCenter::defaultCenter()->removeObserver(&key);
        if (unreadableFolders)
            *unreadableFolders = platform::unreadableFolderCount(query);
        QStringList paths;
        for (const NSMetadataItem &item : query.results())
            paths.append(item.valueForAttribute(kMDItemPath).toString());
        // Sorted so that the order of arrival does not matter; the expected lists must be in
        // sorted order too.
        paths.sort();
        return paths;
    }

    QString m_root;
    StandInIndex m_index;
    // Only a placeholder until SetUp connects it.
    QDBusConnection m_service{QString()};
    QStringList m_heard;
};

TEST_F(MetadataIndexQuery, TheServicesPagesAreTheResults)
{
    // Paths that no walk could find: the answer is the service's.
    m_index.pages = {{MetadataIndexStatus::More, {"/indexed/one/Frestle.app", QByteArray("/bad\xff/Frestle.app")}},
                     {MetadataIndexStatus::Complete, {"/indexed/two/Frestle.app", "/indexed/one/Frestle.app"}}};
    m_index.unreadableFolders = 3;
    const QStringList expected = {QStringLiteral("/indexed/one/Frestle.app"), QStringLiteral("/indexed/two/Frestle.app")};
    // No count can be -1, so the value also shows that gather wrote to it.
    qsizetype unreadable = -1;
    EXPECT_EQ(gather(QStringLiteral("Application"), &unreadable), expected)
        << "a path that is no UTF-8 is no result, and one given twice is one";
    EXPECT_EQ(unreadable, 3) << "the folders the service could not read, for the caller to tell";
    // The second request carries 100, the position the first answer gave as next.
    EXPECT_EQ(m_index.asked, (QList<uint>{0, 100})) << "each page asked from where the last one ended";
    EXPECT_EQ(m_index.kindsAsked, QStringList{QStringLiteral("Application")});
    // Two pages arrive, yet a single progress notification is expected between start and finish.
    const QStringList heard = {NSMetadataQueryDidStartGatheringNotification,
                               NSMetadataQueryGatheringProgressNotification,
                               NSMetadataQueryDidFinishGatheringNotification};
    EXPECT_EQ(m_heard, heard);
}

TEST_F(MetadataIndexQuery, WhereTheServiceCannotAnswerTheQueryWalksAndKeepsWhatItHad)
{
    const QString onDisk = m_root + QStringLiteral("/On Disk/Frestle.app");
    // Both refusals must lead to the same walk. The first page already holds the bundle on the
    // disk, which the walk then meets again, and the path sent along with the refusal must not
    // become a result.
    for (const MetadataIndexStatus refusal : {MetadataIndexStatus::NotCovered, MetadataIndexStatus::NotReady}) {
        m_index.asked.clear();
        m_index.pages = {{MetadataIndexStatus::More, {"/indexed/Frestle.app", QFile::encodeName(onDisk)}},
                         {refusal, {"/never/Frestle.app"}}};
        EXPECT_EQ(gather(), (QStringList{QStringLiteral("/indexed/Frestle.app"), onDisk}))
            << "the walk adds nothing the service gave; status " << int(refusal);
        // One request for each page and none after the refusal.
        EXPECT_EQ(m_index.asked.size(), 2);
    }
    // The script is still set, but with the name gone nobody answers, so only the walk's own find
    // remains.
    m_service.unregisterService(platform::kMetadataIndexService);
    EXPECT_EQ(gather(), QStringList{onDisk}) << "without a service";
}

TEST_F(MetadataIndexQuery, AQueryThatFilesCouldMatchNeverAsksTheService)
{
    ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/Documents")));
    // A plain file with the bundle's name. It is a Document, while the folder "On
    // Disk/Frestle.app" is not, so the walk must find this one alone.
    QFile file(m_root + QStringLiteral("/Documents/Frestle.app"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A complete answer lies ready, so a query that did ask would show it in the results as well
    // as in asked.
    m_index.pages = {{MetadataIndexStatus::Complete, {"/indexed/Frestle.app"}}};
    EXPECT_EQ(gather(QStringLiteral("Document")), QStringList{file.fileName()});
    EXPECT_TRUE(m_index.asked.isEmpty());
}

} // namespace

#include "MetadataIndexQueryTest.moc"
