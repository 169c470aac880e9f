// Another user of the same computer: a real one, made for the test and
// removed after it (so the test runs only as root, and is skipped
// otherwise). It cannot reach a private desktop's bus, even when the
// socket's folder lets it through, and on a bus that does let it in the
// Finder refuses its events.
#include "desktop/contract/FinderControlEvents.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/appleevents/AEFlatten.h"
#include "platform/appleevents/AETransport.h"
#include "platform/bus/SerialNumbers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// Makes a real system account and runs dbus-send under it, to compare what a call achieves for
// that user and for the test's own. The fixture checks for root and the tools, starts the desktop,
// then creates the account, and removes it before the desktop goes. One test tries the private bus
// twice, with its permissions as they are and opened up; the other starts a bus open to everyone
// with a second Finder on it and sends the same event bytes as both users. In both, the test's own
// user makes the call first, so that a broken command is not mistaken for a refusal.
const QString kFinderExecutable = QStringLiteral(FINDER_APP "/Contents/MacOS/Finder");

struct ToolRun {
    // Stays -1 when the tool did not start, crashed or ran out of time, which no exit code of a
    // finished program equals.
    int status = -1;
    QString output;
    QString errors;
};

// An empty environment means that the child inherits the test's own, which is how useradd and
// userdel are run. The output of a tool that does not end normally within 30 seconds is dropped.
ToolRun run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start();
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A user of the system that exists for one test: added with useradd, and
// removed with userdel however the test ends.
class ThrowAwayUser
{
public:
    // The process number in the name keeps test processes that run at the same time from asking
    // for the same account. The constructor does not throw: a failure is left in error(), and
    // isValid() has to be asked before the user is used.
    ThrowAwayUser()
        : m_name(QStringLiteral("frestle-probe-%1").arg(::getpid()))
    {
        const ToolRun added = retried(QStringLiteral("useradd"),
                                      {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                       QStringLiteral("--user-group"), QStringLiteral("--shell"),
                                       QStringLiteral("/usr/sbin/nologin"), m_name});
        if (added.status != 0) {
            m_error = QStringLiteral("useradd failed: ") + added.errors;
            return;
        }
        // Set before the account is looked up, so that the destructor removes it even when the
        // lookup fails.
        m_added = true;
        const passwd *entry = ::getpwnam(m_name.toLatin1().constData());
        if (!entry) {
            m_error = QStringLiteral("the new user is not known to the system");
            return;
        }
        // getpwnam returns storage that a later call may overwrite, so the numbers are copied at
        // once.
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
    }

    ~ThrowAwayUser()
    {
        if (m_added)
            retried(QStringLiteral("userdel"), {m_name});
    }

    // A copy would be a second owner of the account, and both would run userdel for it.
    ThrowAwayUser(const ThrowAwayUser &) = delete;
    ThrowAwayUser &operator=(const ThrowAwayUser &) = delete;

    // 0 is the value before the lookup and also root's number. Running "another user" as root
    // would make the refusals meaningless, so it never counts as valid.
    bool isValid() const { return m_added && m_uid != 0; }
    QString error() const { return m_error; }
    uid_t uid() const { return m_uid; }

    // Runs the program as this user, with nothing of ours but the variables given.
    ToolRun runAs(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment) const
    {
        // Changing the user needs root. The supplementary groups are cleared, or the child would
        // keep those of the test. "--" ends setpriv's own options, so that "--bus=" and the like
        // reach the program. The environment must not be empty, as run() would then pass on the
        // test's own.
        return run(QStringLiteral("setpriv"),
                   QStringList{QStringLiteral("--reuid=%1").arg(m_uid), QStringLiteral("--regid=%1").arg(m_gid),
                               QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
                       + arguments,
                   environment);
    }

private:
    // Another test may be changing the user database at the same moment:
    // useradd and userdel then fail to lock it, and a later try succeeds.
    static ToolRun retried(const QString &tool, const QStringList &arguments)
    {
        const QDeadlineTimer deadline(std::chrono::seconds(30));
        ToolRun result = run(tool, arguments);
        // Only an error that mentions a lock is tried again; any other failure is returned at
        // once, and so is a time-out, which leaves no error text. The deadline is checked between
        // attempts and does not cut one short.
        while (result.status != 0 && result.errors.contains(QLatin1String("lock")) && !deadline.hasExpired()) {
            QThread::msleep(100);
            result = run(tool, arguments);
        }
        return result;
    }

    QString m_name;
    QString m_error;
    bool m_added = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

QProcessEnvironment bareEnvironment()
{
    // Leaves out the test's bus address and session variables, so the caller knows only the
    // address given on the command line. The C locale keeps messages such as "Permission denied"
    // in the English that the tests look for.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return environment;
}

QStringList listNames(const QString &address)
{
    // The bus daemon answers ListNames itself, so this call tests whether the caller gets onto the
    // bus, without any application taking part.
    return {QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.ListNames")};
}

// A call of the Apple Event method with these bytes, as dbus-send spells it.
QStringList handle(const QString &address, const QString &destination, const QByteArray &event)
{
    QStringList bytes;
    // char can be signed, and the byte FF would then be written as -1. Through quint8, the bytes
    // 61 FF (hexadecimal) become "array:byte:97,255".
    for (const char byte : event)
        bytes.append(QString::number(quint8(byte)));
    // With --print-reply, dbus-send waits for the answer and exits with an error when the answer
    // is one; otherwise it would send the call and report nothing about a refusal.
    return {QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"), QStringLiteral("--dest=") + destination,
            platform::kAppleEventsObjectPath, platform::kAppleEventsInterface + QStringLiteral(".Handle"),
            QStringLiteral("array:byte:") + bytes.join(u',')};
}

class OtherUsers : public desktop::testing::PrivateDesktopTest
{
protected:
    OtherUsers() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}

    void SetUp() override
    {
        // The skips come before the base class's SetUp, so no desktop is started for a test that
        // cannot run. googletest still calls TearDown after a skip; user is null then, and
        // resetting it does nothing.
        if (::geteuid() != 0)
            GTEST_SKIP() << "making another user needs root";
        for (const char *tool : {"useradd", "userdel", "setpriv", "dbus-send"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                    .isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        PrivateDesktopTest::SetUp();
        // A failed ASSERT in the base class's SetUp returns only from that function, so it has to
        // be asked for here before an account is made.
        if (HasFatalFailure())
            return;
        user = std::make_unique<ThrowAwayUser>();
        ASSERT_TRUE(user->isValid()) << qPrintable(user->error());
    }

    void TearDown() override
    {
        user.reset();
        PrivateDesktopTest::TearDown();
    }

    // Held by pointer so that the account is created only after the checks in SetUp, and removed
    // at a chosen moment in TearDown.
    std::unique_ptr<ThrowAwayUser> user;
};

TEST_F(OtherUsers, CannotReachAPrivateDesktopsBus)
{
    const QString address = session().busAddress();
    const ToolRun mine = run(QStringLiteral("dbus-send"), listNames(address), bareEnvironment());
    ASSERT_EQ(mine.status, 0) << qPrintable(mine.errors);
    // Shows that an application's name is in the list for a caller who gets in; only then does its
    // absence from the other user's output mean something.
    ASSERT_TRUE(mine.output.contains(QLatin1String("org.frestle.Application.")));

    const ToolRun theirs = user->runAs(QStringLiteral("dbus-send"), listNames(address), bareEnvironment());
    EXPECT_NE(theirs.status, 0) << qPrintable(theirs.output);
    EXPECT_FALSE(theirs.output.contains(QLatin1String("org.frestle")));

    // Not only the socket's folder keeps them out: opened to everyone, the
    // bus itself still refuses another user.
    const QString socket = address.section(QStringLiteral("path="), 1).section(u',', 0, 0);
    const QString folder = QFileInfo(socket).path();
    // Kept so that both can be put back right after the one call that needs them open, before its
    // result is checked.
    const QFile::Permissions folderPermissions = QFile::permissions(folder);
    const QFile::Permissions socketPermissions = QFile::permissions(socket);
    ASSERT_TRUE(QFile::setPermissions(folder, folderPermissions | QFile::ExeOther | QFile::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(socket, socketPermissions | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    const ToolRun opened = user->runAs(QStringLiteral("dbus-send"), listNames(address), bareEnvironment());
    QFile::setPermissions(socket, socketPermissions);
    QFile::setPermissions(folder, folderPermissions);
    EXPECT_NE(opened.status, 0) << qPrintable(opened.output);
    // The socket let them through this time: the bus itself turned them away.
    EXPECT_TRUE(theirs.errors.contains(QLatin1String("Permission denied"))) << qPrintable(theirs.errors);
    EXPECT_FALSE(opened.errors.contains(QLatin1String("Permission denied"))) << qPrintable(opened.errors);
    EXPECT_FALSE(opened.output.contains(QLatin1String("org.frestle")));
}

TEST_F(OtherUsers, TheFinderRefusesTheirEventsOnABusThatLetsThemIn)
{
    // A bus for everyone: every user may connect, and its socket lies in a
    // folder anyone can enter.
    QTemporaryDir open;
    ASSERT_TRUE(open.isValid());
    // QTemporaryDir makes a folder for its owner alone; another user needs at least the execute
    // permission to reach the socket in it.
    ASSERT_TRUE(QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                       | QFile::ExeGroup));
    const QString configuration = open.filePath(QStringLiteral("open.conf"));
    QFile config(configuration);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // With EXTERNAL the daemon takes the client's user from the socket's credentials, so the other
    // user is let in but still known as who they are. "unix:dir=" has the daemon create a socket
    // of its own naming in the folder. The path goes into XML, hence the escaping.
    config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                     .arg(open.path().toHtmlEscaped())
                     .toUtf8());
    config.close();
    QProcess bus;
    bus.setStandardErrorFile(QProcess::nullDevice());
    // --nofork keeps the daemon as the direct child, so that killing bus ends it. It prints its
    // address to the standard output, and that first line is waited for below.
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                              QStringLiteral("--config-file=") + configuration});
    ASSERT_TRUE(bus.waitForReadyRead(10'000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    // Takes what follows "path=" up to the next comma: "unix:path=/tmp/a/bus,guid=12" gives
    // "/tmp/a/bus". Connecting to a socket needs write permission on it, which the next line gives
    // to others.
    const QString socket = address.section(QStringLiteral("path="), 1).section(u',', 0, 0);
    QFile::setPermissions(socket, QFile::permissions(socket) | QFile::ReadOther | QFile::WriteOther);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces the private desktop's address, so that this second Finder joins the open bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess finder;
    finder.setProcessEnvironment(environment);
    finder.setStandardErrorFile(QProcess::nullDevice());
    finder.start(kFinderExecutable, QStringList());
    ASSERT_TRUE(finder.waitForStarted());
    // Runs on an early return from a failed ASSERT too. The Finder is stopped before the bus it is
    // connected to.
    const auto stop = qScopeGuard([&] {
        finder.kill();
        finder.waitForFinished();
        bus.kill();
        bus.waitForFinished();
    });

    QDBusConnection probe = QDBusConnection::connectToBus(address, QStringLiteral("open bus"));
    // Qt keeps a named connection until it is disconnected by name. This guard is declared after
    // the one above, so it runs first, while the bus is still there.
    const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("open bus")); });
    ASSERT_TRUE(probe.isConnected());
    QString finderName;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString &name : probe.interface()->registeredServiceNames().value()) {
            // The name on the list is exchanged for its owner's unique name, from which the serial
            // number is worked out below. It stays empty until the Finder has registered, so the
            // wait goes on.
            if (name.startsWith(QLatin1String("org.frestle.Application.")))
                finderName = probe.interface()->serviceOwner(name).value();
        }
        return !finderName.isEmpty();
    }));
    const std::optional<ProcessSerialNumber> finderPsn = platform::serialNumberOfBusName(finderName);
    ASSERT_TRUE(finderPsn);
    QByteArray event;
    // Flattened once: both users send the same bytes to the same destination, and only the sender
    // differs.
    ASSERT_EQ(AEFlattenDesc(desktop::contract::standInEvent(*finderPsn, desktop::contract::kListWindowsEventID), event),
              noErr);

    const ToolRun mine = run(QStringLiteral("dbus-send"), handle(address, finderName, event), bareEnvironment());
    EXPECT_EQ(mine.status, 0) << qPrintable(mine.errors);
    EXPECT_TRUE(mine.output.startsWith(QLatin1String("method return"))) << qPrintable(mine.output);

    // They reach the bus, and the Finder, which refuses them.
    const ToolRun theirNames = user->runAs(QStringLiteral("dbus-send"), listNames(address), bareEnvironment());
    ASSERT_EQ(theirNames.status, 0) << qPrintable(theirNames.errors);
    const ToolRun theirs = user->runAs(QStringLiteral("dbus-send"), handle(address, finderName, event), bareEnvironment());
    EXPECT_NE(theirs.status, 0);
    // The error's name is checked because a call that never reached the Finder would fail with a
    // status other than 0 as well.
    EXPECT_TRUE(theirs.errors.contains(platform::kRefusedError)) << qPrintable(theirs.errors);
    EXPECT_FALSE(theirs.output.contains(QLatin1String("method return")));

    const ToolRun again = run(QStringLiteral("dbus-send"), handle(address, finderName, event), bareEnvironment());
    EXPECT_EQ(again.status, 0) << "the Finder goes on serving its own user";
}

} // namespace
