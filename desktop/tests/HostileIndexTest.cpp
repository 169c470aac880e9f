// The desktop's metadata service against a hostile disk: a folder of a
// hundred thousand folders, past the service's watches, must not stop it
// from answering searches while it reads that folder again.
#include "platform/bus/DesktopBus.h"
#include "platform/metadata/MetadataIndexContract.h"
#include "platform/testing/PrivateSessionTest.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::MetadataIndexStatus;

const QString kService = QStringLiteral(FRESTLE_METADATA_SERVICE);

struct Answer {
    std::optional<MetadataIndexStatus> status; // nothing: no answer within the query's time-out
    QStringList paths;
    QString error;
};

class HostileIndex : public platform::testing::PrivateSessionTest
{
protected:
    void SetUp() override
    {
        PrivateSessionTest::SetUp();
        qDBusRegisterMetaType<QByteArrayList>();
        // A hundred thousand folders in memory where it can be: on a disk
        // that discards each freed block at once, removing them took minutes.
        const QString memory = QStringLiteral("/dev/shm");
        m_disk.emplace(QFileInfo(memory).isWritable() ? memory + QStringLiteral("/frestle-index-XXXXXX")
                                                      : home() + QStringLiteral("/disk-XXXXXX"));
        ASSERT_TRUE(m_disk->isValid());
        m_root = QDir(m_disk->path()).canonicalPath();
        qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(m_root));
    }
    void TearDown() override
    {
        if (m_service.state() != QProcess::NotRunning) {
            m_service.kill();
            m_service.waitForFinished();
        }
        qunsetenv("PLATFORM_METADATA_SCOPE");
        m_disk.reset();
        PrivateSessionTest::TearDown();
    }

    // The service with one watch (its root's) and no mark: every other
    // folder is past its watches and looked at by each search instead.
    void startServiceWithoutWatches()
    {
        m_service.start(kService, {QStringLiteral("--normal-priority"), QStringLiteral("--watch-folders-only"),
                                   QStringLiteral("--watch-limit"),
                                   QStringLiteral("1"), QStringLiteral("--index-file"),
                                   home() + QStringLiteral("/folders.index")});
        ASSERT_TRUE(m_service.waitForStarted());
    }

    // One search for the copies of Frestle below root, waiting as long as
    // the metadata query waits before it walks instead.
    Answer copies(const QString &root)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(platform::kMetadataIndexService, platform::kMetadataIndexPath,
                                                           QStringLiteral("org.frestle.MetadataIndex"),
                                                           QStringLiteral("Search"));
        call << QVariant::fromValue(QByteArrayList{"Frestle.app"}) << QStringList{QStringLiteral("Application")}
             << QVariant::fromValue(QByteArrayList{QFile::encodeName(root)}) << uint(0);
        const QDBusMessage reply =
            platform::desktopBus().call(call, QDBus::Block, platform::kMetadataIndexTimeoutMs);
        Answer answer;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 3) {
            answer.error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
            return answer;
        }
        answer.status = MetadataIndexStatus(reply.arguments().at(0).toUInt());
        for (const QByteArray &path : qdbus_cast<QByteArrayList>(reply.arguments().at(1)))
            answer.paths.append(QFile::decodeName(path));
        return answer;
    }

    bool serviceRuns() const { return m_service.state() == QProcess::Running; }

    std::optional<QTemporaryDir> m_disk;
    QString m_root;
    QProcess m_service;
};

TEST_F(HostileIndex, AFolderOfAHundredThousandFoldersLeavesSearchesAnswered)
{
    const QByteArray many = QFile::encodeName(m_root + QStringLiteral("/many"));
    ASSERT_EQ(::mkdir(many.constData(), 0755), 0);
    const int folder = ::open(many.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(::mkdirat(folder, QByteArray::number(i).rightJustified(8, '0').constData(), 0755), 0) << i;
    ::close(folder);

    startServiceWithoutWatches();
    // Ready once it says that it does not hold a folder the disk lacks
    // (until then, every answer is "not ready").
    ASSERT_TRUE(waitUntil([&] {
        return !serviceRuns() || copies(m_root + QStringLiteral("/none")).status == MetadataIndexStatus::NotCovered;
    }, std::chrono::seconds(120)));
    ASSERT_TRUE(serviceRuns()) << m_service.readAllStandardError().toStdString();
    const Answer before = copies(m_root);
    EXPECT_EQ(before.status, MetadataIndexStatus::Complete) << before.error.toStdString();
    EXPECT_TRUE(before.paths.isEmpty());

    // One more folder makes the next search read the large one again, as
    // its modification time moved: the search that follows the change
    // answers with the copy, within the client's time, and so does every
    // later one.
    ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/many/new/Frestle.app")));
    for (int search = 0; search < 5; ++search) {
        const Answer answer = copies(m_root);
        ASSERT_EQ(answer.status, MetadataIndexStatus::Complete) << search << ": " << answer.error.toStdString();
        EXPECT_EQ(answer.paths, QStringList{m_root + QStringLiteral("/many/new/Frestle.app")}) << search;
    }
    EXPECT_TRUE(serviceRuns()) << m_service.readAllStandardError().toStdString();
}

} // namespace
