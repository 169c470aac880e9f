// A bundle's Info.plist read and replaced only where it is the bundle's own.
#include "platform/foundation/BundleInfoFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Every path a test uses lies inside this fixture's temporary folder, which is removed when the
// fixture is destroyed. Bundle names therefore need to differ only within one test.
class BundleInfoFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Opening with WriteOnly truncates, so no tail of earlier content stays behind. The file
    // closes when the function returns, so the bytes can be read back at once.
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // A file that cannot be opened reads as empty, the same as an empty file. The callers compare
    // with non-empty content, which a missing file cannot match.
    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A bundle folder with an empty Contents folder.
    QString bundle(const QString &name) const
    {
        // EXPECT is used because ASSERT returns without a value and works only in functions that
        // return void.
        const QString bundlePath = path(name);
        EXPECT_TRUE(QDir().mkpath(bundlePath + QStringLiteral("/Contents")));
        return bundlePath;
    }

    QTemporaryDir m_dir;
};

TEST_F(BundleInfoFile, ReadsTheBundlesOwnFileUpToTheBound)
{
    // The bound is inclusive: a file of exactly kMaxInfoPlistSize bytes is still read. An empty
    // file must give an empty array, not nullopt, which is kept for failures.
    for (const qsizetype size : {qsizetype(0), qsizetype(100), kMaxInfoPlistSize}) {
        const QString copy = bundle(QStringLiteral("Own %1.app").arg(size));
        const QByteArray bytes(size, 'x');
        ASSERT_TRUE(write(copy + QStringLiteral("/Contents/Info.plist"), bytes));
        QString error;
        EXPECT_EQ(readBundleInfoFile(copy, &error), bytes) << error.toStdString();
    }
}

TEST_F(BundleInfoFile, RefusesLinksFoldersAndLargeFilesOnTheWay)
{
    // This target is complete and readable, so a reader that followed either link below would
    // succeed. A refusal can then come only from the link.
    const QString elsewhere = path(QStringLiteral("Elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/Contents")));
    ASSERT_TRUE(write(elsewhere + QStringLiteral("/Contents/Info.plist"), "elsewhere"));

    const QString linkedFile = bundle(QStringLiteral("Linked file.app"));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/Contents/Info.plist"), linkedFile + QStringLiteral("/Contents/Info.plist")));
    const QString linkedContents = path(QStringLiteral("Linked contents.app"));
    ASSERT_TRUE(QDir().mkpath(linkedContents));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/Contents"), linkedContents + QStringLiteral("/Contents")));
    const QString folder = bundle(QStringLiteral("Folder.app"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Contents/Info.plist")));
    const QString large = bundle(QStringLiteral("Large.app"));
    // This is one byte more than the largest file the previous test reads in full.
    ASSERT_TRUE(write(large + QStringLiteral("/Contents/Info.plist"), QByteArray(kMaxInfoPlistSize + 1, 'x')));
    const QString missing = bundle(QStringLiteral("Missing.app"));

    const std::pair<QString, QString> cases[] = {
        {linkedFile, QStringLiteral("Too many levels of symbolic links")},
        {linkedContents, QStringLiteral("Not a directory")},
        {folder, QStringLiteral("not a regular file")},
        {large, QStringLiteral("larger than 1048576 bytes")},
        {missing, QStringLiteral("No such file or directory")},
    };
    // Only the end of each message is compared, which leaves its beginning free. Three of the
    // reasons are the system's texts for ELOOP, ENOTDIR and ENOENT.
    for (const auto &[copy, reason] : cases) {
        SCOPED_TRACE(copy.toStdString());
        QString error;
        EXPECT_EQ(readBundleInfoFile(copy, &error), std::nullopt);
        EXPECT_TRUE(error.endsWith(reason)) << error.toStdString();
    }
    EXPECT_EQ(bytesOf(elsewhere + QStringLiteral("/Contents/Info.plist")), QByteArray("elsewhere"));
}

TEST_F(BundleInfoFile, AFifoInItsPlaceIsRefusedWithoutWaiting)
{
    const QString copy = bundle(QStringLiteral("Fifo.app"));
    const QByteArray fifo = QFile::encodeName(copy + QStringLiteral("/Contents/Info.plist"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // A blocking open of a FIFO waits for a writer, so the read runs on its own thread with a
    // deadline. The launch policy matters: a deferred call would not start until get(). make_pair
    // takes error by reference and copies it only after the read has filled it in.
    auto read = std::async(std::launch::async, [&] {
        QString error;
        return std::make_pair(readBundleInfoFile(copy, &error), error);
    });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A reader waiting for a writer: be one, so that the test ends.
        const int writer = ::open(fifo.constData(), O_WRONLY);
        ::close(writer);
        // FAIL leaves the test, and the future's destructor then waits for the reading thread. The
        // writer opened above is what lets that thread finish.
        FAIL() << "the read waited on the FIFO";
    }
    const auto [bytes, error] = read.get();
    EXPECT_EQ(bytes, std::nullopt);
    EXPECT_TRUE(error.endsWith(QStringLiteral("not a regular file"))) << error.toStdString();
}

TEST_F(BundleInfoFile, ReplacesTheFileInPlaceWithItsPermissions)
{
    const QString copy = bundle(QStringLiteral("Copy.app"));
    const QString info = copy + QStringLiteral("/Contents/Info.plist");
    ASSERT_TRUE(write(info, "old"));
    // With a umask of 022 a new file would usually get 0644, so finding 0640 afterwards shows that
    // the old mode was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(info).constData(), 0640), 0);
    QString error;
    ASSERT_TRUE(replaceBundleInfoFile(copy, "new", &error)) << error.toStdString();
    EXPECT_EQ(bytesOf(info), QByteArray("new"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(info).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Hidden entries are listed too, so a temporary file left beside Info.plist would show up even
    // under a name with a leading dot.
    EXPECT_EQ(QDir(copy + QStringLiteral("/Contents")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("Info.plist")}));

    // A link put in the file's place since it was read is replaced itself:
    // what it pointed to stays as it was.
    const QString elsewhere = path(QStringLiteral("elsewhere.plist"));
    ASSERT_TRUE(write(elsewhere, "elsewhere"));
    // QFile::link does not overwrite an existing name, so the file has to go first.
    ASSERT_TRUE(QFile::remove(info));
    ASSERT_TRUE(QFile::link(elsewhere, info));
    ASSERT_TRUE(replaceBundleInfoFile(copy, "newer", &error)) << error.toStdString();
    EXPECT_EQ(bytesOf(info), QByteArray("newer"));
    // Reading through a link would give the same bytes, so the content check above cannot tell a
    // replaced link from a followed one. This check and the next can.
    EXPECT_FALSE(QFileInfo(info).isSymLink());
    EXPECT_EQ(bytesOf(elsewhere), QByteArray("elsewhere"));

    // Through a Contents that is a link, nothing is written.
    const QString linked = path(QStringLiteral("Linked.app"));
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QFile::link(copy + QStringLiteral("/Contents"), linked + QStringLiteral("/Contents")));
    EXPECT_FALSE(replaceBundleInfoFile(linked, "through a link", &error));
    // The linked Contents leads to this very file, so a write through it would show here.
    EXPECT_EQ(bytesOf(info), QByteArray("newer"));
}

} // namespace
