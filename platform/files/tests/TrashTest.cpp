// The freedesktop Trash: real items moved into real Trash folders of a
// temporary home and, where the test may mount one, of a second volume.
#include "platform/files/Trash.h"

#include "platform/files/tests/QtPrinters.h"
#include "platform/files/tests/ScratchFolder.h"
#include "platform/files/tests/WithoutPermissionOverrides.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::TrashFailure;

// An unreadable or missing file gives a marker text, so it cannot be mistaken for an empty file in
// a comparison.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden and System make dot files and dangling links show up too, so nothing left behind escapes
// the list. A folder that does not exist also gives an empty list, so an empty result does not
// prove that the folder is there.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// lstat looks at the name itself, so a dangling link counts as existing. A check that follows
// links would call it missing, and a link that was never moved would seem to be gone.
bool existsAsItself(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Redirects the home Trash into a scratch folder by way of XDG_DATA_HOME and restores the variable
// afterwards. Tests put files below "data/Trash" by hand when they need a Trash with something
// already in it.
class TrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.isValid());
        // Never the user's own Trash.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        // Only the variable is set; the "data" folder is not made here, so a test may start
        // without any Trash at all.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_scratch.path(QStringLiteral("data"))));
    }
    void TearDown() override
    {
        // A null array means that the variable was not set, while one set to an empty value gives
        // an empty array that is not null. The two are restored differently.
        if (m_savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    QString homeTrash() const { return m_scratch.path(QStringLiteral("data/Trash")); }

    ScratchFolder m_scratch;
    QByteArray m_savedDataHome;
};

TEST_F(TrashTest, TheHomeTrashFollowsXdgDataHome)
{
    EXPECT_EQ(platform::homeTrashFolder(), homeTrash());
    // A relative value is ignored, as the XDG base directory rules ask, and the default below the
    // home folder applies. Only the path is asked for while the variable points away from the
    // scratch folder; no item is moved.
    qputenv("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(platform::homeTrashFolder(), QDir::homePath() + QStringLiteral("/.local/share/Trash"));
}

TEST_F(TrashTest, HostileNamesGoToTheHomeTrashAndComeBackExactly)
{
    // 127 two-byte letters and one more byte: 255 bytes, the most a name has.
    const QString longest = QString(127, QChar(0xE9)) + QLatin1Char('x');
    // U+00E9 takes two bytes in UTF-8: 127 * 2 + 1 = 255. The check guards the test data itself,
    // because one byte more could not be created as a file.
    ASSERT_EQ(longest.toUtf8().size(), 255);
    const QString names[] = {
        QStringLiteral("quote\"d \"name\""),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("line\nbreak"),
        QStringLiteral("carriage\rreturn"),
        QStringLiteral("tab\tand  spaces "),
        QStringLiteral("Macintosh HD:Users:colon"),
        QStringLiteral("-n leading dash"),
        QStringLiteral("--"),
        QStringLiteral("100%25 %41 percent%"),
        QStringLiteral("#hash?query&amp;=x"),
        QStringLiteral("'single' `back` $(sh) ; | > <"),
        QStringLiteral("Ünïcödé 日本語 emoji \U0001F5D1"),
        QStringLiteral(".hidden"),
        QStringLiteral("name.trashinfo"),
        longest,
    };
    // Each name makes the full round: created, trashed, its info file read, put back. The Trash is
    // therefore empty again before the next name, and the checks after the loop see whatever any
    // round left over.
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // The name doubles as the content, so an item mixed up with another is noticed.
        const QString original = m_scratch.makeFile(QStringLiteral("items/") + name, name.toUtf8());
        ASSERT_FALSE(original.isEmpty());

        const platform::TrashOutcome trashed = platform::moveToTrash(original);
        ASSERT_TRUE(trashed.path) << trashed.error.toStdString();
        EXPECT_FALSE(existsAsItself(original));
        EXPECT_EQ(QFileInfo(*trashed.path).path(), homeTrash() + QStringLiteral("/files"));
        EXPECT_EQ(contentOf(*trashed.path), name.toUtf8());
        // Room for ".trashinfo" beside it in info/.
        EXPECT_LE(QFile::encodeName(QFileInfo(*trashed.path).fileName()).size(), 245);

        // The info file is plain: the path is percent-encoded, whatever it holds.
        const QString infoFile =
            homeTrash() + QStringLiteral("/info/") + QFileInfo(*trashed.path).fileName() + QStringLiteral(".trashinfo");
        // Three lines, each ended by a newline, split into four pieces, the last one empty. A raw
        // line break in the path would give a fifth.
        const QList<QByteArray> lines = contentOf(infoFile).split('\n');
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], "[Trash Info]");
        // After the leading slash only unreserved characters, slashes and percent signs may
        // appear. A percent sign in a name must be encoded itself, so "%41" is written as "%2541"
        // and does not come back as "A".
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Path=/[A-Za-z0-9%/._~-]*$")).match(QString::fromLatin1(lines[1])).hasMatch())
            << lines[1].toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                        .match(QString::fromLatin1(lines[2])).hasMatch())
            << lines[2].toStdString();

        QString error;
        const std::optional<platform::TrashInfo> info = platform::trashInfoOfItem(*trashed.path, &error);
        ASSERT_TRUE(info) << error.toStdString();
        EXPECT_EQ(info->originalPath, original);
        // The recorded date has whole seconds and no time zone, so it must be written and read in
        // the same zone. The minute of tolerance allows for a slow run, not for a shift by hours.
        EXPECT_LE(qAbs(info->deletionDate.secsTo(QDateTime::currentDateTime())), 60);

        // Putting back takes the path inside the Trash; the destination comes from the info file,
        // which is removed once the item is back.
        const platform::TrashOutcome back = platform::putBackFromTrash(*trashed.path);
        ASSERT_TRUE(back.path) << back.error.toStdString();
        EXPECT_EQ(*back.path, original);
        EXPECT_EQ(contentOf(original), name.toUtf8());
        EXPECT_FALSE(existsAsItself(infoFile));
    }
    // Both halves of each entry must be gone, the item in files/ and its record in info/.
    EXPECT_EQ(entriesOf(homeTrash() + QStringLiteral("/files")), QStringList());
    EXPECT_EQ(entriesOf(homeTrash() + QStringLiteral("/info")), QStringList());
}

TEST_F(TrashTest, FoldersAndLinksGoAsThemselves)
{
    const QString folder = m_scratch.makeFolder(QStringLiteral("Project"));
    m_scratch.makeFile(QStringLiteral("Project/inner/file.txt"), "inner");
    const QString target = m_scratch.makeFile(QStringLiteral("target.txt"), "target");
    const QString link = m_scratch.makeLink(QStringLiteral("link"), target);
    const QString dangling = m_scratch.makeLink(QStringLiteral("dangling"), m_scratch.path(QStringLiteral("nowhere")));
    ASSERT_FALSE(folder.isEmpty() || link.isEmpty() || dangling.isEmpty());

    // The trailing slash must not change which item is meant or leave the folder without a name.
    // The nested file shows that the content moved along.
    const platform::TrashOutcome trashedFolder = platform::moveToTrash(folder + QLatin1Char('/'));
    ASSERT_TRUE(trashedFolder.path) << trashedFolder.error.toStdString();
    EXPECT_EQ(contentOf(*trashedFolder.path + QStringLiteral("/inner/file.txt")), "inner");

    // The link is moved, not what it points to. The dangling one would be reported as missing if
    // the path were followed.
    for (const QString &item : {link, dangling}) {
        const platform::TrashOutcome trashed = platform::moveToTrash(item);
        ASSERT_TRUE(trashed.path) << trashed.error.toStdString();
        EXPECT_TRUE(QFileInfo(*trashed.path).isSymLink());
        EXPECT_FALSE(existsAsItself(item));
    }
    // Trashing the link has left its target in place with its content.
    EXPECT_EQ(contentOf(target), "target");
}

TEST_F(TrashTest, AClashGetsAFreshNameAndOverwritesNothing)
{
    const QString files = homeTrash() + QStringLiteral("/files");
    // What an earlier run left: an item without an info file, an info file
    // without an item.
    ASSERT_FALSE(m_scratch.makeFile(QStringLiteral("data/Trash/files/notes"), "orphan").isEmpty());
    // Either half makes a name taken. "notes" is blocked by the item in files/ and "stale" by the
    // record in info/, so both start at number 2 in the cases below.
    ASSERT_FALSE(m_scratch.makeFile(QStringLiteral("data/Trash/info/stale.trashinfo"), "[Trash Info]\nPath=/x\n").isEmpty());

    // 250 + 4 = 254 bytes, which is a valid file name but above the 245 that leave room for
    // ".trashinfo". The stem is cut to 241, as 241 + 4 = 245, and to 239 when " 2" is added, as
    // 239 + 2 + 4 = 245.
    const QString longName = QString(250, QLatin1Char('n')) + QStringLiteral(".txt");
    // The number goes before the extension, as in "report 2.txt". The leading dot of ".profile"
    // does not start an extension, so there the number goes at the end.
    const struct {
        QString name;
        QStringList trashedNames; // for the first, second and third item of that name
    } cases[] = {
        {QStringLiteral("report.txt"), {QStringLiteral("report.txt"), QStringLiteral("report 2.txt"), QStringLiteral("report 3.txt")}},
        {QStringLiteral("notes"), {QStringLiteral("notes 2"), QStringLiteral("notes 3"), QStringLiteral("notes 4")}},
        {QStringLiteral("stale"), {QStringLiteral("stale 2"), QStringLiteral("stale 3"), QStringLiteral("stale 4")}},
        {QStringLiteral(".profile"), {QStringLiteral(".profile"), QStringLiteral(".profile 2"), QStringLiteral(".profile 3")}},
        {longName,
         {QString(241, QLatin1Char('n')) + QStringLiteral(".txt"), QString(239, QLatin1Char('n')) + QStringLiteral(" 2.txt"),
          QString(239, QLatin1Char('n')) + QStringLiteral(" 3.txt")}},
    };
    for (const auto &[name, trashedNames] : cases) {
        for (int copy = 0; copy < 3; ++copy) {
            SCOPED_TRACE(name.toStdString() + " copy " + std::to_string(copy));
            // Name and copy number together tell the three items apart, so an overwritten one
            // would show up as wrong content.
            const QByteArray content = name.toUtf8() + QByteArray::number(copy);
            // Items of the same name need folders of their own: from0/, from1/ and from2/. The
            // name is appended after arg() has run, so nothing in it is taken for a placeholder.
            const QString item = m_scratch.makeFile(QStringLiteral("from%1/").arg(copy) + name, content);
            ASSERT_FALSE(item.isEmpty());
            const platform::TrashOutcome trashed = platform::moveToTrash(item);
            ASSERT_TRUE(trashed.path) << trashed.error.toStdString();
            EXPECT_EQ(*trashed.path, files + QLatin1Char('/') + trashedNames.at(copy));
            EXPECT_EQ(contentOf(*trashed.path), content);
            QString error;
            const std::optional<platform::TrashInfo> info = platform::trashInfoOfItem(*trashed.path, &error);
            ASSERT_TRUE(info) << error.toStdString();
            // The renamed entry still remembers its own source folder, so three items of one name
            // can go back to three places.
            EXPECT_EQ(info->originalPath, item);
        }
    }
    // The leftovers were stepped around, neither replaced nor tidied away.
    EXPECT_EQ(contentOf(files + QStringLiteral("/notes")), "orphan");
    EXPECT_EQ(contentOf(homeTrash() + QStringLiteral("/info/stale.trashinfo")), "[Trash Info]\nPath=/x\n");

    // Putting back never replaces what took the item's place meanwhile.
    const QString item = m_scratch.makeFile(QStringLiteral("back/doc.txt"), "first");
    const platform::TrashOutcome trashed = platform::moveToTrash(item);
    ASSERT_TRUE(trashed.path);
    // makeFile writes to the path that trashing has just freed, so the way back is now blocked.
    ASSERT_FALSE(m_scratch.makeFile(QStringLiteral("back/doc.txt"), "newcomer").isEmpty());
    const platform::TrashOutcome back = platform::putBackFromTrash(*trashed.path);
    EXPECT_FALSE(back.path);
    // The refusal loses neither file: the newcomer keeps the place, and the first one stays in the
    // Trash, where it can still be put back later.
    EXPECT_EQ(back.failure, TrashFailure::NameTaken);
    EXPECT_EQ(contentOf(item), "newcomer");
    EXPECT_EQ(contentOf(*trashed.path), "first");
}

TEST_F(TrashTest, WhatCannotGoStaysWhereItWas)
{
    // Gives the Trash a known content, so the checks at the end can tell that no refused call
    // added, renamed or removed anything.
    ASSERT_FALSE(m_scratch.makeFile(QStringLiteral("data/Trash/files/old"), "old").isEmpty());
    // Missing, relative and empty paths count as no item. The root, a path ending in "..", the
    // Trash and its own two folders exist as places but may not be moved. "data" is refused
    // because it holds the Trash, which would have to move into itself.
    const struct {
        QString path;
        TrashFailure failure;
    } cases[] = {
        {m_scratch.path(QStringLiteral("missing")), TrashFailure::NoSuchItem},
        {m_scratch.path(QStringLiteral("missing/below")), TrashFailure::NoSuchItem},
        {QStringLiteral("relative/path"), TrashFailure::NoSuchItem},
        {QString(), TrashFailure::NoSuchItem},
        {QStringLiteral("/"), TrashFailure::NotTrashable},
        {m_scratch.path(QStringLiteral("..")), TrashFailure::NotTrashable},
        {homeTrash(), TrashFailure::NotTrashable},
        {homeTrash() + QStringLiteral("/info"), TrashFailure::NotTrashable},
        {homeTrash() + QStringLiteral("/files"), TrashFailure::NotTrashable},
        {m_scratch.path(QStringLiteral("data")), TrashFailure::NotTrashable},
    };
    for (const auto &[path, failure] : cases) {
        SCOPED_TRACE(path.toStdString());
        const platform::TrashOutcome outcome = platform::moveToTrash(path);
        EXPECT_FALSE(outcome.path);
        EXPECT_EQ(outcome.failure, failure) << outcome.error.toStdString();
        // A refusal always carries all three: no path, a failure kind for the caller to act on,
        // and a text to show.
        EXPECT_FALSE(outcome.error.isEmpty());
    }
    EXPECT_EQ(entriesOf(homeTrash() + QStringLiteral("/files")), QStringList{QStringLiteral("old")});
    EXPECT_EQ(entriesOf(homeTrash() + QStringLiteral("/info")), QStringList());
    EXPECT_EQ(contentOf(homeTrash() + QStringLiteral("/files/old")), "old");
}

// Trashing what is in the Trash would write a second record that points
// into the Trash and leave the first without its item, its original place
// lost: it is refused, whatever lies in the Trash.
TEST_F(TrashTest, WhatLiesInTheTrashIsNeverTrashedAgain)
{
    // The item is a folder with something in it, so that a path deeper inside a trashed item can
    // be tried as well.
    ASSERT_FALSE(m_scratch.makeFile(QStringLiteral("Frestle.app/Contents/Info.plist")).isEmpty());
    const platform::TrashOutcome first = platform::moveToTrash(m_scratch.path(QStringLiteral("Frestle.app")));
    ASSERT_TRUE(first.path) << first.error.toStdString();
    // Kept as raw bytes, so that the comparison at the end notices even a rewritten date.
    const QByteArray record = contentOf(homeTrash() + QStringLiteral("/info/Frestle.app.trashinfo"));
    ASSERT_FALSE(m_scratch.makeLink(QStringLiteral("to-trash"), homeTrash()).isEmpty());
    // The trashed item, a folder inside it, its info file, and the item reached through a link.
    // The last path has no Trash folder in its wording, so comparing the text of paths is not
    // enough; the link has to be resolved.
    const QString again[] = {
        *first.path,
        *first.path + QStringLiteral("/Contents"),
        homeTrash() + QStringLiteral("/info/Frestle.app.trashinfo"),
        m_scratch.path(QStringLiteral("to-trash/files/Frestle.app")),
    };
    for (const QString &path : again) {
        SCOPED_TRACE(path.toStdString());
        const platform::TrashOutcome outcome = platform::moveToTrash(path);
        EXPECT_FALSE(outcome.path);
        EXPECT_EQ(outcome.failure, TrashFailure::NotTrashable) << outcome.error.toStdString();
        EXPECT_TRUE(platform::liesInTrash(path));
    }
    // One record, the first, and with the same bytes as before.
    EXPECT_EQ(entriesOf(homeTrash() + QStringLiteral("/info")), QStringList{QStringLiteral("Frestle.app.trashinfo")});
    EXPECT_EQ(contentOf(homeTrash() + QStringLiteral("/info/Frestle.app.trashinfo")), record);
    EXPECT_TRUE(existsAsItself(*first.path + QStringLiteral("/Contents/Info.plist")));
    // The folder that holds the Trash does not lie in it, although moveToTrash refuses that folder
    // too.
    EXPECT_FALSE(platform::liesInTrash(m_scratch.path(QStringLiteral("data"))));
}

TEST_F(TrashTest, ARefusedMoveLeavesNoInfoFileBehind)
{
    const QString item = m_scratch.makeFile(QStringLiteral("locked/item"), "kept");
    ASSERT_FALSE(item.isEmpty());
    // The Trash exists; the item's folder may not be changed.
    ASSERT_TRUE(QDir().mkpath(homeTrash() + QStringLiteral("/files")));
    // Both folders are made beforehand, so the only obstacle is the locked source folder and not a
    // Trash that cannot be set up.
    ASSERT_TRUE(QDir().mkpath(homeTrash() + QStringLiteral("/info")));
    const QByteArray locked = QFile::encodeName(m_scratch.path(QStringLiteral("locked")));
    // Taking an entry out of a folder needs write permission on that folder, not on the entry.
    // With 0555 the item can be read but not moved away.
    ASSERT_EQ(::chmod(locked.constData(), 0555), 0);
    // Declared outside the block so that the result outlives the dropped permissions and is
    // checked after the folder is unlocked.
    platform::TrashOutcome outcome;
    {
        // Root passes over mode bits, so the move would succeed there. The overrides are given up
        // only for this block, which keeps the later chmod and the checks out of it.
        const WithoutPermissionOverrides asAnyUser;
        // The skip leaves the function at once, so the folder has to be unlocked here as well, or
        // the scratch folder could not be emptied.
        if (!asAnyUser.isEffective()) {
            ::chmod(locked.constData(), 0755);
            GTEST_SKIP() << "cannot give up root's permission overrides";
        }
        outcome = platform::moveToTrash(item);
    }
    ::chmod(locked.constData(), 0755);
    EXPECT_FALSE(outcome.path);
    EXPECT_EQ(outcome.failure, TrashFailure::NotPermitted) << outcome.error.toStdString();
    EXPECT_EQ(contentOf(item), "kept");
    // A record that stayed here would name an item that never arrived, and would make the name
    // count as taken for the next item.
    EXPECT_EQ(entriesOf(homeTrash() + QStringLiteral("/info")), QStringList());
    EXPECT_EQ(entriesOf(homeTrash() + QStringLiteral("/files")), QStringList());
}

TEST_F(TrashTest, InfoFilesAreReadStrictly)
{
    // The item stays the same throughout; only the info file beside it is rewritten for each case.
    const QString item = m_scratch.makeFile(QStringLiteral("data/Trash/files/item"), "x");
    ASSERT_FALSE(item.isEmpty());
    ASSERT_TRUE(QDir().mkpath(homeTrash() + QStringLiteral("/info")));
    const QString infoFile = homeTrash() + QStringLiteral("/info/item.trashinfo");
    // Comments, blank lines, CRLF endings, either order of keys and a missing date are accepted. A
    // relative path counts from the folder that holds the Trash, so "relative/x" becomes
    // data/relative/x. The group must come first, and a Path in a later group is ignored. Refused
    // are a missing or empty Path, one that decodes to ".." ("%2E%2E") or to a NUL byte ("%00"),
    // and a file of over 70000 bytes.
    const struct {
        QByteArray content;
        std::optional<QString> originalPath;
    } cases[] = {
        {"[Trash Info]\nPath=/a/b%20c\nDeletionDate=2024-03-01T10:00:00\n", QStringLiteral("/a/b c")},
        {"# a comment\r\n\r\n[Trash Info]\r\nDeletionDate=2024-03-01T10:00:00\r\nPath=/a%0Ab\r\n", QStringLiteral("/a\nb")},
        {"[Trash Info]\nPath=relative/x\n", m_scratch.path(QStringLiteral("data/relative/x"))},
        {"[Trash Info]\nPath=/first\n[Other]\nPath=/second\n", QStringLiteral("/first")},
        {"Path=/a\n", std::nullopt},
        {"[Other]\n[Trash Info]\nPath=/a\n", std::nullopt},
        {"[Trash Info]\nDeletionDate=2024-03-01T10:00:00\n", std::nullopt},
        {"[Trash Info]\nPath=\n", std::nullopt},
        {"[Trash Info]\nPath=/a/%2E%2E/etc\n", std::nullopt},
        {"[Trash Info]\nPath=/a%00b\n", std::nullopt},
        {"[Trash Info]\nPath=/" + QByteArray(70000, 'a') + "\n", std::nullopt},
    };
    for (const auto &[content, originalPath] : cases) {
        // Cut to 80 bytes, or a failure in the last case would print the whole oversized path.
        SCOPED_TRACE(content.left(80).toStdString());
        QFile file(infoFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing writes out the buffered bytes; without it the reader could see an empty or
        // partial file.
        file.close();
        QString error;
        const std::optional<platform::TrashInfo> info = platform::trashInfoOfItem(item, &error);
        // Turns the result into an optional path, so that accepted and refused cases share one
        // comparison.
        EXPECT_EQ(info ? std::optional(info->originalPath) : std::nullopt, originalPath) << error.toStdString();
        // The error text is new for each case and must be set exactly when reading is refused.
        EXPECT_EQ(error.isEmpty(), originalPath.has_value());
    }
    QString error;
    // This path does not lie in the files/ folder of a Trash, so there is no info file to go with
    // it.
    EXPECT_FALSE(platform::trashInfoOfItem(m_scratch.path(QStringLiteral("elsewhere/item")), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A volume of the test's own: a tmpfs mounted in a mount namespace of this
// process, so nobody else sees it and it goes when the test process does.
class SecondVolumeTrashTest : public TrashTest
{
protected:
    void SetUp() override
    {
        // Comes first because the mount point is made inside the scratch folder, and the home
        // Trash must be redirected before anything is trashed.
        TrashTest::SetUp();
        // A new namespace starts as a copy whose mounts may still pass changes to the original.
        // Making everything below "/" private stops that, so the tmpfs stays unseen outside. Both
        // calls need privileges, hence a skip and not a failure.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace of our own here: " << std::strerror(errno);
        m_volume = m_scratch.makeFolder(QStringLiteral("volume"));
        ASSERT_FALSE(m_volume.isEmpty());
        if (::mount("frestle-test", QFile::encodeName(m_volume).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        // Set only after the mount has worked: TearDown also runs after a skip and must not
        // unmount a plain folder.
        m_mounted = true;
    }
    void TearDown() override
    {
        // Unmounts while the scratch folder still exists, since that member is destroyed only
        // after TearDown and could not remove a busy mount point. MNT_DETACH takes the mount out
        // of the tree even if something on it is still open.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_volume).constData(), MNT_DETACH);
        TrashTest::TearDown();
    }

    QString onVolume(const QString &relative) const { return m_volume + QLatin1Char('/') + relative; }

    QString m_volume;
    bool m_mounted = false;
};

TEST_F(SecondVolumeTrashTest, ItemsGoToTheTrashOfTheirOwnVolume)
{
    const QString uid = QString::number(::getuid());
    // mkdir applies the umask, which would usually turn 0777 into 0755. The chmod sets the exact
    // mode, sticky bit included.
    const auto makeFolder = [this](const char *name, mode_t mode) {
        const QByteArray path = QFile::encodeName(onVolume(QString::fromLatin1(name)));
        return ::mkdir(path.constData(), mode) == 0 && ::chmod(path.constData(), mode) == 0;
    };
    // A shared .Trash is used only if it is a real folder with the sticky bit; otherwise the
    // choice falls to .Trash-$uid. If that one is a link or open to others, nothing is left to
    // fall back on and the item is refused, not sent to the home Trash.
    const struct {
        const char *setting;
        std::function<bool()> prepare;
        QString trash; // relative to the volume; empty: no Trash may be used
    } cases[] = {
        {"no .Trash", [] { return true; }, QStringLiteral(".Trash-") + uid},
        {"sticky .Trash", [&] { return makeFolder(".Trash", 01777); }, QStringLiteral(".Trash/") + uid},
        {".Trash without the sticky bit", [&] { return makeFolder(".Trash", 0777); }, QStringLiteral(".Trash-") + uid},
        {".Trash a link to a sticky folder",
         [&] {
             // The target "shared" is relative to the link's own folder, so it means the folder at
             // the volume's top. It has the right mode, which leaves the link as the only reason
             // to refuse it.
             return makeFolder("shared", 01777)
                 && ::symlink("shared", QFile::encodeName(onVolume(QStringLiteral(".Trash"))).constData()) == 0;
         },
         QStringLiteral(".Trash-") + uid},
        {".Trash-$uid a link",
         [&] {
             return makeFolder("elsewhere", 0700)
                 && ::symlink("elsewhere", QFile::encodeName(onVolume(QStringLiteral(".Trash-") + uid)).constData()) == 0;
         },
         QString()},
        {".Trash-$uid open to others", [&] { return makeFolder((".Trash-" + uid.toStdString()).c_str(), 0777); }, QString()},
    };
    for (const auto &[setting, prepare, trash] : cases) {
        SCOPED_TRACE(setting);
        // Each case starts with an empty volume. Links are removed as files, because removing
        // recursively through one would empty the folder it points to. The top holds only folders
        // and links; the test item lies in sub/.
        for (const QString &entry : entriesOf(m_volume))
            ASSERT_TRUE(QFileInfo(onVolume(entry)).isSymLink() ? QFile::remove(onVolume(entry))
                                                                 : QDir(onVolume(entry)).removeRecursively());
        ASSERT_TRUE(prepare());
        const QString item = onVolume(QStringLiteral("sub/doc \"1\".txt"));
        ASSERT_TRUE(QDir().mkpath(onVolume(QStringLiteral("sub"))));
        QFile file(item);
        // NewOnly fails if the file is already there, so an item left by the case before cannot
        // pass for a new one.
        ASSERT_TRUE(file.open(QIODevice::NewOnly));
        file.write("on the volume");
        file.close();

        const platform::TrashOutcome trashed = platform::moveToTrash(item);
        if (trash.isEmpty()) {
            EXPECT_FALSE(trashed.path);
            EXPECT_EQ(trashed.failure, TrashFailure::NoTrash) << trashed.error.toStdString();
            // A refused item is still in its place, with its content.
            EXPECT_EQ(contentOf(item), "on the volume");
            continue;
        }
        ASSERT_TRUE(trashed.path) << trashed.error.toStdString();
        EXPECT_EQ(*trashed.path, onVolume(trash + QStringLiteral("/files/doc \"1\".txt")));
        // Qt's permission flags are hexadecimal digits, not octal ones: 0x0070 is the group and
        // 0x0007 the others. The mask 0x0077 thus covers everyone but the owner.
        EXPECT_EQ(QFileInfo(onVolume(trash)).permissions() & 0x0077, 0) << "readable by others";
        // Relative to the volume's top, which may be mounted elsewhere later.
        EXPECT_EQ(contentOf(onVolume(trash + QStringLiteral("/info/doc \"1\".txt.trashinfo"))).split('\n').value(1),
                  "Path=sub/doc%20%221%22.txt");
        QString error;
        const std::optional<platform::TrashInfo> info = platform::trashInfoOfItem(*trashed.path, &error);
        ASSERT_TRUE(info) << error.toStdString();
        // Reading joins the relative path to the volume's top again, so callers get an absolute
        // path here as well.
        EXPECT_EQ(info->originalPath, item);
        const platform::TrashOutcome back = platform::putBackFromTrash(*trashed.path);
        ASSERT_TRUE(back.path) << back.error.toStdString();
        EXPECT_EQ(contentOf(item), "on the volume");
        ASSERT_TRUE(QFile::remove(item));
    }
    // Nothing went across to the home Trash.
    EXPECT_EQ(entriesOf(homeTrash() + QStringLiteral("/files")), QStringList());
}

// Another user's Trash on a volume is a Trash too.
TEST_F(SecondVolumeTrashTest, WhatLiesInAnotherUsersTrashIsNotTrashedAgain)
{
    // The folder belongs to the user who runs the test, so it is its name and its place at the
    // volume's top that make it a Trash, not its owner.
    const QString item = onVolume(QStringLiteral(".Trash-4242/files/report.txt"));
    ASSERT_TRUE(QDir().mkpath(onVolume(QStringLiteral(".Trash-4242/files"))));
    QFile file(item);
    ASSERT_TRUE(file.open(QIODevice::NewOnly));
    file.close();
    const platform::TrashOutcome outcome = platform::moveToTrash(item);
    EXPECT_FALSE(outcome.path);
    EXPECT_EQ(outcome.failure, TrashFailure::NotTrashable) << outcome.error.toStdString();
    EXPECT_TRUE(existsAsItself(item));
    // The same name below the volume's top is an ordinary folder.
    const QString deeper = onVolume(QStringLiteral("sub/.Trash-4242/files/report.txt"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(deeper).path()));
    QFile other(deeper);
    ASSERT_TRUE(other.open(QIODevice::NewOnly));
    other.close();
    EXPECT_FALSE(platform::liesInTrash(deeper));
    EXPECT_TRUE(platform::moveToTrash(deeper).path);
}

TEST_F(SecondVolumeTrashTest, AMountedVolumeIsNotTrashed)
{
    // The path is the mount point itself. Its parent lies on another file system, and a mount
    // point cannot be renamed away like a folder.
    const platform::TrashOutcome outcome = platform::moveToTrash(m_volume);
    EXPECT_FALSE(outcome.path);
    EXPECT_EQ(outcome.failure, TrashFailure::NotTrashable) << outcome.error.toStdString();
    EXPECT_TRUE(QFileInfo(m_volume).isDir());
}

} // namespace
