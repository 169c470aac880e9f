// The metadata service program on a private desktop: it answers the query
// from its index as a walk would, sees a copy made, renamed or deleted by the
// next search, keeps to its limits and its user, is the desktop's only one,
// and keeps its index across a restart.
#include "platform/bus/DesktopBus.h"
#include "platform/metadata/MetadataIndexContract.h"
#include "platform/metadata/NSMetadataQuery.h"
#include "platform/testing/PrivateSessionTest.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

// Texts as a reader wants to see them in a failure.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using platform::MetadataIndexStatus;

// FRESTLE_METADATA_SERVICE has to expand to a string literal, since QStringLiteral is built at
// compile time. The tests run the program at that path as a process of its own and speak to it
// over the bus.
const QString kService = QStringLiteral(FRESTLE_METADATA_SERVICE);

// One reply to Search, taken apart. A reply that is not a plain method return with exactly three
// arguments leaves status and paths empty and puts the reply's error name in error, so a test of a
// refusal compares error alone.
struct Answer {
    std::optional<MetadataIndexStatus> status; // nothing: an error reply
    QStringList paths;
    QString error;
};

class MetadataService : public platform::testing::PrivateSessionTest
{
protected:
    // The base's SetUp runs first, because the tree is made below the home that home() gives.
    void SetUp() override
    {
        PrivateSessionTest::SetUp();
        qDBusRegisterMetaType<QByteArrayList>();
        // canonicalPath resolves symbolic links, so paths built from m_root hold none from the
        // home. It gives an empty string for a folder that does not exist, so the home must be
        // there by now.
        m_root = QDir(home()).canonicalPath() + QStringLiteral("/disk");
        // mkpath makes the parents too, so these three paths give nine folders, counting disk
        // itself. Two are named Frestle.app, and Other.app is there to be left out of the answers.
        // The test of the limits counts on the nine: with one watch it expects eight unwatched.
        for (const char *folder : {"Applications/Frestle.app/Contents", "Users/me/Old/Frestle.app", "Users/me/Other.app"})
            ASSERT_TRUE(QDir().mkpath(m_root + u'/' + QLatin1String(folder)));
        // Set in the test's own environment, which a QProcess passes on to its child, so it must
        // be in place before startService.
        qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(m_root));
    }
    void TearDown() override
    {
        // The variable belongs to the whole test process, so it is taken away again before the
        // next test.
        qunsetenv("PLATFORM_METADATA_SCOPE");
        PrivateSessionTest::TearDown();
    }

    // Starts the service and waits until its index is ready.
    void startService(QProcess &service, const QStringList &options = {})
    {
        service.start(kService, QStringList{QStringLiteral("--normal-priority")} + options);
        ASSERT_TRUE(service.waitForStarted());
        // A started process need not be on the bus yet. An error reply leaves status empty and
        // counts as not ready, just like NotReady, so the search is repeated until the index
        // answers or 30 seconds pass.
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<MetadataIndexStatus> status = search({"Frestle.app"}, {m_root}).status;
            return status && *status != MetadataIndexStatus::NotReady;
        }, std::chrono::seconds(30)))
            << service.readAllStandardError().toStdString();
    }

    // Makes one blocking Search call. Names and roots travel as bytes, the roots in the file
    // system's own encoding, because a path on disk need not be valid text; the paths in the reply
    // are decoded the same way back.
    Answer search(const QByteArrayList &names, const QStringList &roots,
                  const QStringList &kinds = {QStringLiteral("Application")})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(platform::kMetadataIndexService, platform::kMetadataIndexPath,
                                                           QStringLiteral("org.frestle.MetadataIndex"),
                                                           QStringLiteral("Search"));
        QByteArrayList rootBytes;
        for (const QString &root : roots)
            rootBytes.append(QFile::encodeName(root));
        call << QVariant::fromValue(names) << kinds << QVariant::fromValue(rootBytes) << uint(0);
        const QDBusMessage reply = platform::desktopBus().call(call);
        Answer answer;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 3) {
            answer.error = reply.errorName();
            return answer;
        }
        answer.status = MetadataIndexStatus(reply.arguments().at(0).toUInt());
        for (const QByteArray &path : qdbus_cast<QByteArrayList>(reply.arguments().at(1)))
            answer.paths.append(QFile::decodeName(path));
        // Sorted, so that comparisons do not hang on the order of the reply. The lists a test
        // expects must therefore be written in sorted order too.
        answer.paths.sort();
        return answer;
    }

    // Asks the service anew at each call, so two calls around a change may differ.
    QStringList copies() { return search({"Frestle.app"}, {m_root}).paths; }

    QString path(const char *relative) const { return m_root + u'/' + QLatin1String(relative); }

    QString m_root;
};

TEST_F(MetadataService, AnswersTheQueryAsAWalkAndSeesEachChangeAtOnce)
{
    QProcess service;
    startService(service);
    EXPECT_EQ(copies(), (QStringList{path("Applications/Frestle.app"), path("Users/me/Old/Frestle.app")}));

    // The query itself, as Frestle Manager makes it.
    NSMetadataQuery query;
    // The arguments fill the placeholders from left to right, as pairs of key and value: the kind
    // is Application and the file name is Frestle.app, the same two conditions that copies()
    // sends.
    query.setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("%K = %@ AND %K = %@"),
                                                        {kMDItemKind, QStringLiteral("Application"), kMDItemFSName,
                                                         QStringLiteral("Frestle.app")}));
    ASSERT_TRUE(query.startQuery());
    ASSERT_TRUE(waitUntil([&] { return !query.isGathering(); }));
    QStringList gathered;
    for (const NSMetadataItem &item : query.results())
        gathered.append(item.valueForAttribute(kMDItemPath).toString());
    gathered.sort();
    // The query and the direct call must agree on the unchanged tree, whichever order each gives
    // its results in.
    EXPECT_EQ(gathered, copies());

    struct Change {
        const char *what;
        std::function<bool()> make;
        QStringList copies;
    };
    // The steps build on one another and must stay in this order: each list is the whole answer
    // after that step. The copy made under New leaves the list once it is called Renamed.app, and
    // renaming Old to Older changes the path of the copy inside it though that copy was not
    // touched.
    const Change changes[] = {
        {"a copy made", [&] { return QDir().mkpath(path("Users/me/New/Frestle.app/Contents/MacOS")); },
         {path("Applications/Frestle.app"), path("Users/me/New/Frestle.app"), path("Users/me/Old/Frestle.app")}},
        {"a copy renamed", [&] { return QDir().rename(path("Users/me/New/Frestle.app"), path("Users/me/New/Renamed.app")); },
         {path("Applications/Frestle.app"), path("Users/me/Old/Frestle.app")}},
        {"its folder renamed", [&] { return QDir().rename(path("Users/me/Old"), path("Users/me/Older")); },
         {path("Applications/Frestle.app"), path("Users/me/Older/Frestle.app")}},
        {"a copy deleted", [&] { return QDir(path("Applications/Frestle.app")).removeRecursively(); },
         {path("Users/me/Older/Frestle.app")}},
    };
    for (const Change &change : changes) {
        ASSERT_TRUE(change.make()) << change.what;
        // No wait between the change and the search: the very next answer has to show it, so
        // polling here would hide a late one.
        EXPECT_EQ(copies(), change.copies) << change.what;
    }
}

// Past its watch budget, the service says so on the bus once, and tells a
// caller who comes later when asked; its answers stay whole and fresh.
class LimitsHeard : public QObject
{
    Q_OBJECT

public:
    // One entry per signal, as unreadable then unwatched, so the size tells how often it was said.
    QList<QList<uint>> heard;

public slots:
    void limitsChanged(uint unreadable, uint unwatched) { heard.append({unreadable, unwatched}); }
};

TEST_F(MetadataService, SaysOnceWhatItsIndexCannotVouchFor)
{
    LimitsHeard listener;
    // Connected before the service starts, or a signal sent as the index becomes ready could be
    // missed. The empty service name accepts any sender, as the service is not on the bus yet.
    ASSERT_TRUE(platform::desktopBus().connect(QString(), platform::kMetadataIndexPath,
                                               QStringLiteral("org.frestle.MetadataIndex"),
                                               QStringLiteral("LimitsChanged"), &listener,
                                               SLOT(limitsChanged(uint, uint))));
    QProcess service;
    startService(service, {QStringLiteral("--watch-folders-only"), QStringLiteral("--watch-limit"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return !listener.heard.isEmpty(); })) << "no LimitsChanged";

    const QDBusMessage reply = platform::desktopBus().call(QDBusMessage::createMethodCall(
        platform::kMetadataIndexService, platform::kMetadataIndexPath, QStringLiteral("org.frestle.MetadataIndex"),
        QStringLiteral("Limits")));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // value() gives an invalid QVariant for a missing argument, which reads as 0 here rather than
    // going out of bounds.
    const QList<uint> limits = {reply.arguments().value(0).toUInt(), reply.arguments().value(1).toUInt()};
    EXPECT_EQ(limits[0], 0u) << "every folder is readable";
    EXPECT_EQ(limits[1], 8u) << "nine folders, one watch";
    ASSERT_EQ(listener.heard.size(), 1);
    EXPECT_EQ(listener.heard[0][0], 0u);
    // At least eight, not exactly: with no watch yet in place the signal may count all nine
    // folders, while the later Limits call counts eight.
    EXPECT_GE(listener.heard[0][1], 8u) << "said when the index was ready, before its one watch came";

    ASSERT_TRUE(QDir().mkpath(path("Users/me/New/Frestle.app")));
    // With its single watch spent, the service must still find a folder made a moment ago.
    EXPECT_EQ(copies(), (QStringList{path("Applications/Frestle.app"), path("Users/me/New/Frestle.app"),
                                     path("Users/me/Old/Frestle.app")}));
    EXPECT_EQ(listener.heard.size(), 1) << "said once, not at each change";
}

TEST_F(MetadataService, KeepsToItsLimitsAndToTheDesktopsOnlyService)
{
    QProcess service;
    startService(service);
    struct Case {
        const char *what;
        QByteArrayList names;
        QStringList roots;
        QStringList kinds;
        QString error;
    };
    // Each case breaks one rule and leaves the rest of the call valid, so the error can only come
    // from that rule. The name is 256 bytes long and the kinds are nine.
    const Case cases[] = {
        {"no root", {"Frestle.app"}, {}, {QStringLiteral("Application")}, platform::kMetadataIndexInvalidError},
        {"a relative root", {"Frestle.app"}, {QStringLiteral("disk")}, {QStringLiteral("Application")},
         platform::kMetadataIndexInvalidError},
        {"a name too long", {QByteArray(256, 'a')}, {m_root}, {QStringLiteral("Application")},
         platform::kMetadataIndexInvalidError},
        {"too many kinds", {}, {m_root}, QStringList(9, QStringLiteral("Folder")), platform::kMetadataIndexInvalidError},
    };
    for (const Case &c : cases)
        EXPECT_EQ(search(c.names, c.roots, c.kinds).error, c.error) << c.what;

    // Started while the first still holds the desktop, so it has to give up by itself with exit
    // code 1 and exactly this message.
    QProcess second;
    second.start(kService);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(second.readAllStandardError(),
              QByteArray("mdindex: cannot serve the desktop: another metadata service runs on this desktop\n"));
    EXPECT_EQ(copies().size(), 2) << "the first one serves on";
}

// The block ends the first service completely before the tree is changed, so that nothing but the
// saved index and the next start can account for the answer.
TEST_F(MetadataService, ARestartedServiceFindsItsIndexAndWhatChangedMeanwhile)
{
    {
        QProcess service;
        startService(service);
        ::kill(pid_t(service.processId()), SIGTERM);
        // SIGTERM must lead to an orderly exit: code 0, with the index saved on the way out.
        ASSERT_TRUE(service.waitForFinished(30000));
        EXPECT_EQ(service.exitCode(), 0) << service.readAllStandardError().toStdString();
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/frestle-metadata");
    EXPECT_EQ(QDir(cache).entryList(QDir::Files).size(), 1) << "one index, saved at the end";
    // Both changes are made while no service runs. The saved index still lists the copy under Old
    // and knows nothing of Later, so an index loaded without a look at the disk would fail below.
    ASSERT_TRUE(QDir(path("Users/me/Old/Frestle.app")).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(path("Users/me/Later/Frestle.app")));

    QProcess service;
    startService(service);
    EXPECT_EQ(copies(), (QStringList{path("Applications/Frestle.app"), path("Users/me/Later/Frestle.app")}));
}

} // namespace

#include "MetadataServiceTest.moc"
