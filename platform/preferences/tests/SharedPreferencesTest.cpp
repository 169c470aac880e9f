// One domain file shared with another process: the helper, run in the same
// temporary home.

#include "platform/preferences/CFPreferences.h"

#include "PreferencesTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace platform::testing;

namespace {

// The domain most tests here share. kTemporary, kGuardsGuard and several expected folder listings
// spell out its file name, so they have to change together with it.
const QString kLogin = QStringLiteral("loginwindow");

using SharedPreferencesTest = PreferencesTest;

TEST_F(SharedPreferencesTest, EachProcessSeesWhatTheOtherSynchronised)
{
    // Reading before the helper writes makes this process look at the domain while it has no file;
    // the later read must still give null until synchronize picks up the new file.
    EXPECT_EQ(copyValue(QStringLiteral("FromHelper"), kLogin), nullptr);

    const HelperRun set = runHelper({QStringLiteral("set"), kLogin, QStringLiteral("FromHelper"), QStringLiteral("hello")});
    ASSERT_EQ(set.exitCode, 0) << qPrintable(set.error);
    EXPECT_EQ(copyValue(QStringLiteral("FromHelper"), kLogin), nullptr) << "not before this process synchronises";
    ASSERT_TRUE(synchronize(kLogin)) << qPrintable(preferencesError(kLogin));
    EXPECT_EQ(textOf(copyValue(QStringLiteral("FromHelper"), kLogin)), QStringLiteral("hello"));

    setValue(QStringLiteral("FromTest"), text("answer"), kLogin);
    ASSERT_TRUE(synchronize(kLogin)) << qPrintable(preferencesError(kLogin));
    // The other direction: the helper synchronises before it reads, so it must find the value that
    // this process has just stored.
    const HelperRun get = runHelper({QStringLiteral("get"), kLogin, QStringLiteral("FromTest")});
    ASSERT_EQ(get.exitCode, 0) << qPrintable(get.error);
    EXPECT_EQ(get.output, QStringLiteral("answer"));
}

// Makes this process's view of the domain outdated on purpose, then checks that its write adds its
// own change to the file's current contents instead of writing the old view back.
TEST_F(SharedPreferencesTest, AWriteKeepsWhatAnotherProcessWroteMeanwhile)
{
    writeDomain(kLogin, *stringDictionary({{"First", "1"}, {"Second", "2"}}));
    // This read has to come before the helper runs, so that this process has seen the domain with
    // Second still at "2".
    EXPECT_EQ(textOf(copyValue(QStringLiteral("First"), kLogin)), QStringLiteral("1"));

    // One key this process has already seen and one it has never heard of, to cover both a changed
    // and an added entry.
    for (const auto &[key, value] : {std::pair{"Second", "changed"}, std::pair{"Unknown", "theirs"}}) {
        const HelperRun run = runHelper({QStringLiteral("set"), kLogin, QString::fromUtf8(key), QString::fromUtf8(value)});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.error);
    }
    setValue(QStringLiteral("Mine"), text("ours"), kLogin);
    ASSERT_TRUE(synchronize(kLogin)) << qPrintable(preferencesError(kLogin));

    const auto stored = readDomain(kLogin);
    ASSERT_TRUE(stored);
    // The order matters too: First and Second keep their places, the helper's Unknown follows
    // them, and Mine, merged last, comes at the end.
    EXPECT_EQ(stored->keys(), (QStringList{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Unknown"),
                                           QStringLiteral("Mine")}));
    // Writing back the old view would give "2" here.
    EXPECT_EQ(textOf(stored->value(QStringLiteral("Second"))), QStringLiteral("changed"));
    EXPECT_EQ(textOf(stored->value(QStringLiteral("Unknown"))), QStringLiteral("theirs"));
    // Synchronising also brings the other process's key into this process's view, not just into
    // the file.
    EXPECT_EQ(textOf(copyValue(QStringLiteral("Unknown"), kLogin)), QStringLiteral("theirs"));
}

// Both processes read, change and replace the same file 40 times while the other does the same. If
// one read the file before the other's replacement and wrote after it, the other's key would
// vanish, so all 80 keys being present at the end shows that the updates took turns.
TEST_F(SharedPreferencesTest, WritersAtTheSameTimeLoseNoKey)
{
    constexpr int kEach = 40;
    QProcess helper;
    startHelper(helper, {QStringLiteral("set-many"), kLogin, QStringLiteral("helper"), QString::number(kEach)});
    for (int i = 0; i < kEach; ++i) {
        setValue(QStringLiteral("test") + QString::number(i), PlistValue::fromInteger(i), kLogin);
        ASSERT_TRUE(synchronize(kLogin)) << qPrintable(preferencesError(kLogin));
    }
    ASSERT_TRUE(helper.waitForFinished(60'000));
    // The helper stops at its first failed synchronise, so status 0 means that all its keys were
    // reported as written.
    ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().constData();

    const auto stored = readDomain(kLogin);
    ASSERT_TRUE(stored);
    for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(stored->contains(QStringLiteral("test") + QString::number(i))) << i;
        EXPECT_TRUE(stored->contains(QStringLiteral("helper") + QString::number(i))) << i;
    }
}

// One way to make the helper's write fail: options placed before its command, a folder without
// write permission, or both.
struct FailedWriteCase {
    const char *name;
    QStringList helperOptions;
    bool readOnlyFolder;

    // Lets GoogleTest print the case's name in its messages rather than the raw bytes of the
    // struct.
    friend void PrintTo(const FailedWriteCase &c, std::ostream *out) { *out << c.name; }
};

class FailedWriteTest : public PreferencesTest, public ::testing::WithParamInterface<FailedWriteCase> {
protected:
    void TearDown() override
    {
        // Gives the owner write permission again, since the temporary home cannot be removed while
        // a folder inside it refuses deletions. It runs after a failed assertion too, and changes
        // nothing that matters for the case that left the folder writable.
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PreferencesTest::TearDown();
    }
};

// The old file is written first, while the folder still accepts it; only then is the cause of
// failure put in place. Comparing the bytes and the folder listing shows both that the file was
// not touched and that no lock or temporary remains.
TEST_P(FailedWriteTest, LeavesTheOldFileWholeAndNothingElse)
{
    writeDomain(kLogin, *stringDictionary({{"Old", "value"}}));
    const QByteArray before = fileBytes(kLogin);
    if (GetParam().readOnlyFolder) {
        // Without write permission on the folder, no new entry can be made in it, neither a lock
        // file nor a temporary.
        ASSERT_TRUE(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
    }
    const QStringList entries = folderEntries();

    // Far larger than the file-size limit of its case.
    const HelperRun run = runHelper(GetParam().helperOptions
                                    + QStringList{QStringLiteral("set"), kLogin, QStringLiteral("New"), QString(20'000, u'x')});
    // Status 1 means that synchronising failed; 2 would mean that the helper could not apply its
    // option and never tried to write.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.error.contains(domainFile(kLogin))) << qPrintable(run.error);
    EXPECT_EQ(fileBytes(kLogin), before);
    EXPECT_EQ(folderEntries(), entries);
}

// The read-only case needs --no-override because root would otherwise write into the folder
// regardless of its mode. In the other case the 20,000 letters of the new value cannot fit under
// the limit of 4096 bytes. The last argument names each instance after its case, such as
// Causes/FailedWriteTest.LeavesTheOldFileWholeAndNothingElse/ReadOnlyFolder.
INSTANTIATE_TEST_SUITE_P(
    Causes, FailedWriteTest,
    ::testing::Values(FailedWriteCase{"ReadOnlyFolder", {QStringLiteral("--no-override")}, true},
                      FailedWriteCase{"FileSizeLimit", {QStringLiteral("--file-size-limit=4096")}, false}),
    [](const auto &info) { return info.param.name; });

TEST_F(SharedPreferencesTest, TheLockOfAWriterThatDiedIsBroken)
{
    const HelperRun crash = runHelper({QStringLiteral("crash-holding-lock"), kLogin});
    // The helper exits with 3 only once it holds the lock; 1 would mean that it never got that far
    // and left nothing to test.
    ASSERT_EQ(crash.exitCode, 3) << qPrintable(crash.error);
    ASSERT_TRUE(QFile::exists(domainFile(kLogin) + QStringLiteral(".lock")));

    // The lock file names a process that no longer exists, which QLockFile takes as stale, so this
    // writer can break it and go on.
    setValue(QStringLiteral("After"), text("crash"), kLogin);
    ASSERT_TRUE(synchronize(kLogin)) << qPrintable(preferencesError(kLogin));
    EXPECT_EQ(textOf(readDomain(kLogin)->value(QStringLiteral("After"))), QStringLiteral("crash"));
    // The writer must also let go of the lock it took itself, leaving no lock file for the next
    // one.
    EXPECT_FALSE(QFile::exists(domainFile(kLogin) + QStringLiteral(".lock")));
}

// What a writer replacing the file leaves when it is killed: its temporary
// (the file's name, a dot and six letters, as QSaveFile names it) and the
// guards that QLockFile takes to break a stale lock.
const QRegularExpression kTemporary(QStringLiteral("^loginwindow\\.plist\\.[A-Za-z]{6}$"));
const QString kGuardsGuard = QStringLiteral("loginwindow.plist.lock.rmlock.rmlock");

TEST_F(SharedPreferencesTest, TheNextWriterClearsWhatKilledWritersLeft)
{
    // Puts a complete file in place, whose key must survive both the crashes and the clearing.
    const HelperRun before = runHelper({QStringLiteral("set"), kLogin, QStringLiteral("Before"), QStringLiteral("kills")});
    ASSERT_EQ(before.exitCode, 0) << qPrintable(before.error);
    // The first crash leaves the lock and a temporary, the second the guard's guard. The second
    // run takes only that guard and never the domain's lock, so the lock left by the first does
    // not stop it.
    for (const char *crash : {"crash-mid-write", "crash-breaking-lock"}) {
        const HelperRun run = runHelper({QString::fromLatin1(crash), kLogin});
        ASSERT_EQ(run.exitCode, 3) << crash << ": " << qPrintable(run.error);
    }
    // Checks that the leftovers are really there; otherwise the clean listing further down would
    // prove nothing.
    const QStringList left = folderEntries();
    ASSERT_EQ(left.filter(kTemporary).size(), 1) << qPrintable(left.join(u' '));
    ASSERT_TRUE(left.contains(kGuardsGuard)) << qPrintable(left.join(u' '));
    ASSERT_TRUE(left.contains(QStringLiteral("loginwindow.plist.lock"))) << qPrintable(left.join(u' '));

    setValue(QStringLiteral("After"), text("kills"), kLogin);
    ASSERT_TRUE(synchronize(kLogin)) << qPrintable(preferencesError(kLogin));
    // Comparing the whole listing rather than single names also catches anything the clearing
    // itself might leave behind.
    EXPECT_EQ(folderEntries().join(u' ').toStdString(), "loginwindow.plist");
    const auto stored = readDomain(kLogin);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->keys(), (QStringList{QStringLiteral("Before"), QStringLiteral("After")}));
}

// A writer killed between making the lock file and writing its pid into it
// leaves a lock that names no holder. It is broken once nobody has touched
// it for a second, rather than failing every writer until it is stale; a
// lock that a live writer holds stays, whatever its age.
TEST_F(SharedPreferencesTest, ALockThatNamesNoHolderIsBrokenWhenNobodyHoldsIt)
{
    const QByteArray lock = QFile::encodeName(domainFile(kLogin) + QStringLiteral(".lock"));
    // Sets the access and modification times two seconds back, past the one second after which
    // such a lock may be broken, so that the test need not sleep.
    const auto age = [&lock] {
        const timespec times[2] = {{::time(nullptr) - 2, 0}, {::time(nullptr) - 2, 0}};
        return ::utimensat(AT_FDCWD, lock.constData(), times, 0) == 0;
    };
    const HelperRun crash = runHelper({QStringLiteral("crash-making-lock"), kLogin});
    ASSERT_EQ(crash.exitCode, 3) << qPrintable(crash.error);
    // An empty file confirms that the helper died before writing a holder into it.
    ASSERT_EQ(QFileInfo(QFile::decodeName(lock)).size(), 0);
    ASSERT_TRUE(age());

    setValue(QStringLiteral("After"), text("a lock without a holder"), kLogin);
    ASSERT_TRUE(synchronize(kLogin)) << qPrintable(preferencesError(kLogin));
    EXPECT_EQ(folderEntries().join(u' ').toStdString(), "loginwindow.plist");

    // Held by this process, as QLockFile holds it, with nothing written yet.
    const int held = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    // Closing the descriptor drops the flock, so it has to stay open until the helper has run; the
    // guard closes it on an early return as well.
    const auto close = qScopeGuard([held] { ::close(held); });
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // With the same age and the same empty contents as the lock broken above, only the live flock
    // tells this one apart.
    ASSERT_TRUE(age());
    const HelperRun blocked = runHelper({QStringLiteral("set"), kLogin, QStringLiteral("Blocked"), QStringLiteral("x")});
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_TRUE(blocked.error.contains(QLatin1String("another process holds the lock"))) << qPrintable(blocked.error);
    // Failing is not enough: the blocked writer must not have removed the lock that it could not
    // take.
    EXPECT_TRUE(QFile::exists(QFile::decodeName(lock)));
}

// The counterpart to clearing after killed writers: the same kinds of files, but with a living
// holder, must still be there after another process has written successfully.
TEST_F(SharedPreferencesTest, WhatLiveWritersHoldIsLeftAlone)
{
    // No writer has made the folder yet, and both the temporary and the guard need it.
    ASSERT_TRUE(QDir().mkpath(folder()));
    // This process plays the live writers: one with its temporary flocked as
    // every writer holds it, one in the middle of breaking a stale guard.
    QTemporaryFile temporary(domainFile(kLogin));
    ASSERT_TRUE(temporary.open());
    ASSERT_EQ(::flock(temporary.handle(), LOCK_EX | LOCK_NB), 0);
    ASSERT_FALSE(temporary.fileName().isEmpty()); // gives an unnamed temporary its name
    QLockFile guard(folder() + u'/' + kGuardsGuard);
    // The guard records this running process as its holder, so the helper has no reason to treat
    // it as stale.
    ASSERT_TRUE(guard.tryLock(0));
    const QStringList held = folderEntries();
    ASSERT_EQ(held.filter(kTemporary).size(), 1) << qPrintable(held.join(u' '));

    const HelperRun run = runHelper({QStringLiteral("set"), kLogin, QStringLiteral("Key"), QStringLiteral("value")});
    // The domain's own lock is free, so neither held file may keep the helper from writing.
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.error);
    // Everything held before plus the new domain file, and nothing else: a removed temporary or
    // guard would show up as a difference, and so would a leftover lock.
    QStringList expected = held;
    expected.append(QStringLiteral("loginwindow.plist"));
    expected.sort();
    EXPECT_EQ(folderEntries().join(u' ').toStdString(), expected.join(u' ').toStdString());
    EXPECT_EQ(textOf(readDomain(kLogin)->value(QStringLiteral("Key"))), QStringLiteral("value"));
}

// Qt takes a name that starts with ":" for a resource path, and a folder's
// filePath() gives such a name back alone, relative to the working folder:
// clearing leftovers must touch the preferences folder and nothing else.
TEST_F(SharedPreferencesTest, LeftoversAreClearedInThePreferencesFolderWhateverTheDomainsName)
{
    const QString domain = QStringLiteral(":colon");
    // Has the form of a writer's temporary, a dot and six letters after the file's name.
    const QString leftover = domain + QStringLiteral(".plist.ABCDEF");
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    // Declared after elsewhere and so run before its destructor: the working folder is restored
    // before the temporary one is deleted.
    const auto back = qScopeGuard([&working] { QDir::setCurrent(working); });
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Two files of the same name: the one in the preferences folder should go, while the one in
    // the working folder is a decoy that a relative path would hit. Nobody holds a flock on
    // either, so both look like the work of a dead writer.
    for (const QString &path : {folder() + u'/' + leftover, elsewhere.path() + u'/' + leftover}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    }

    setValue(QStringLiteral("Key"), text("value"), domain);
    ASSERT_TRUE(synchronize(domain)) << qPrintable(preferencesError(domain));
    EXPECT_FALSE(QFile::exists(folder() + u'/' + leftover)) << "the dead writer's temporary stays";
    EXPECT_TRUE(QFile::exists(elsewhere.path() + u'/' + leftover)) << "a file outside the preferences folder was removed";
}

} // namespace
