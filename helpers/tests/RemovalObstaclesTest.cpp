// A removal that cannot finish removes nothing: a bundle with a locked file
// inside, or in a folder that cannot lose it, stays whole and the reason is
// said. And an item of the Trash goes with its record.
#include "helpers/TNUtils/RemovalAndTrash.h"
#include "platform/files/Trash.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>

namespace {

using namespace TNUtils;

// True only for a file made new: missing parent folders are created first, and NewOnly makes the
// open fail when the file already exists.
bool makeFile(const QString &path)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::NewOnly) && file.write("x") == 1;
}

// Sets or clears inode flags (immutable, append-only); false where this
// process or this file system may not.
bool setInodeFlags(const QString &path, long flags, bool on)
{
    // Reading access is enough for both flag requests below. O_NONBLOCK keeps the open from
    // waiting, as it otherwise could on a named pipe.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    long current = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &current) == 0;
    if (done) {
        // The flags are read, changed and written back as a whole, because the set request
        // replaces them all. Writing only the wanted bits would clear the others that the file
        // system had set.
        current = on ? (current | flags) : (current & ~flags);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &current) == 0;
    }
    ::close(fd);
    return done;
}

// Everything below the folder, at every depth, hidden items and dangling links included. The walk
// promises no order, so the list is sorted; two lists of an unchanged tree then compare equal.
QStringList itemsUnder(const QString &folder)
{
    QStringList items;
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        items.append(walk.next());
    items.sort();
    return items;
}

// Gives each test a temporary folder and points XDG_DATA_HOME into it, so that the Trash of these
// tests lies there too. Obstacles are made through flag() and close(), which note what TearDown
// has to undo; one made in another way would keep the temporary folder from being deleted.
class RemovalObstacles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // A variable that is not set comes back as a null array, one set to nothing as an empty
        // array. TearDown needs that difference to choose between unsetting and restoring.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("data"))));
    }
    void TearDown() override
    {
        // The obstacles must go here, while the fixture still exists: m_folder deletes the tree in
        // its destructor, which runs after TearDown, and would fail on locked items.
        for (const auto &[item, flags] : m_flagged)
            setInodeFlags(item, flags, false);
        for (const QString &folder : m_closed)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (m_savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    QString path(const QString &relative) const { return m_folder.path() + u'/' + relative; }

    // A bundle as Frestle's copies are: Contents, its information file, its
    // executable and a resource.
    QString makeBundle(const QString &relative)
    {
        const QString bundle = path(relative);
        for (const char *item : {"Contents/Info.plist", "Contents/MacOS/Frestle", "Contents/Resources/frestle1.png"})
            EXPECT_TRUE(makeFile(bundle + u'/' + QLatin1String(item)));
        return bundle;
    }

    // Only a flag that was really set is noted, so TearDown does not touch items this process
    // could not lock.
    bool flag(const QString &item, long flags)
    {
        if (!setInodeFlags(item, flags, true))
            return false;
        m_flagged.append({item, flags});
        return true;
    }

    // Takes away the right to write, without which nothing can be unlinked from the folder.
    // Reading and searching stay allowed, so itemsUnder can still list what is inside.
    bool close(const QString &folder)
    {
        m_closed.append(folder);
        return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_savedDataHome;
    QList<std::pair<QString, long>> m_flagged;
    QStringList m_closed;
};

TEST_F(RemovalObstacles, AnItemThatCannotAllGoStaysWholeAndTheReasonIsSaid)
{
    struct Case {
        const char *name;
        // Makes the obstacle in the bundle; false when this process cannot.
        std::function<bool(const QString &bundle)> obstruct;
        QString obstaclePath; // relative to the bundle's folder
        QString reason;
    };
    // Setting these inode flags takes a privilege that root usually has, while the last case needs
    // a user other than root, whom permission bits do not stop. One run therefore seldom covers
    // all four cases.
    const Case cases[] = {
        {"a locked file inside", [&](const QString &b) { return flag(b + QStringLiteral("/Contents/Info.plist"), FS_IMMUTABLE_FL); },
         QStringLiteral("Frestle.app/Contents/Info.plist"), QStringLiteral("it is locked against every change (immutable)")},
        {"a locked folder around the copy", [&](const QString &b) { return flag(QFileInfo(b).path(), FS_IMMUTABLE_FL); },
         QStringLiteral("Frestle.app"), QStringLiteral("its folder cannot lose it: it is locked against every change (immutable)")},
        {"an append-only folder inside",
         [&](const QString &b) { return flag(b + QStringLiteral("/Contents/Resources"), FS_APPEND_FL); },
         QStringLiteral("Frestle.app/Contents/Resources"), QStringLiteral("it only takes additions (append-only)")},
        {"a folder inside that the user may not change",
         [&](const QString &b) { return ::geteuid() != 0 && close(b + QStringLiteral("/Contents/MacOS")); },
         QStringLiteral("Frestle.app/Contents/MacOS"), QStringLiteral("what it holds cannot be removed: Permission denied")},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, since its obstacle stays in place until TearDown and
        // would otherwise disturb the next case.
        const QString folder = path(QString::fromLatin1(c.name));
        const QString bundle = makeBundle(QString::fromLatin1(c.name) + QStringLiteral("/Frestle.app"));
        if (!c.obstruct(bundle))
            continue; // this process may not make that obstacle here
        ++run;
        // Taken after the obstacle is made and before the removal, so any difference later is the
        // work of the removal alone.
        const QStringList before = itemsUnder(folder);
        const std::optional<QString> reason = tnRemoveFile2(bundle);
        ASSERT_TRUE(reason);
        // In the first case the path named is the folder followed by
        // /Frestle.app/Contents/Info.plist: the item that stands in the way, not the bundle that
        // was to be removed.
        EXPECT_EQ(*reason, QStringLiteral("Could not remove “%1/%2”: %3.").arg(folder, c.obstaclePath, c.reason));
        EXPECT_EQ(itemsUnder(folder), before) << "something was removed";
    }
    if (run == 0)
        GTEST_SKIP() << "this process can make none of the obstacles here (no inode flags, and root may change any folder)";
}

TEST_F(RemovalObstacles, AnItemOfTheTrashGoesWithItsRecordAndNoOtherRecord)
{
    const QString bundle = makeBundle(QStringLiteral("Frestle.app"));
    const platform::TrashOutcome trashed = platform::moveToTrash(bundle);
    ASSERT_TRUE(trashed.path) << trashed.error.toStdString();
    // XDG_DATA_HOME is the folder "data" since SetUp, so the Trash is data/Trash, and its info
    // folder holds one .trashinfo record for each trashed item.
    const QString records = path(QStringLiteral("data/Trash/info"));
    ASSERT_EQ(QDir(records).entryList(QDir::Files), QStringList{QStringLiteral("Frestle.app.trashinfo")});

    // Something inside a trashed item has no record of its own: the
    // bundle's stays.
    EXPECT_EQ(tnRemoveFile2(*trashed.path + QStringLiteral("/Contents/Resources")), std::nullopt);
    EXPECT_EQ(QDir(records).entryList(QDir::Files), QStringList{QStringLiteral("Frestle.app.trashinfo")});

    // Now the path is the trashed item itself, so the record goes along with it and the info
    // folder ends up empty.
    EXPECT_EQ(tnRemoveFile2(*trashed.path), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(*trashed.path));
    EXPECT_EQ(QDir(records).entryList(QDir::Files), QStringList());
}

} // namespace
