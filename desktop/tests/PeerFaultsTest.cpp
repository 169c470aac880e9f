// Faulty peers of the desktop command and of the applications: a Finder
// that stops answering (SIGSTOP) or dies in the middle of a request, and a
// desktop whose bus is killed under it. Nobody waits longer than one
// time-out, and what has lost its desktop ends.
#include "DesktopProgram.h"
#include "PeerProbes.h"

#include "desktop/contract/FinderControlEvents.h"
#include "desktop/contract/FinderWindowEvents.h"
#include "desktop/testing/PrivateDesktopTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using desktop::testing::bytesWaitingIn;
using desktop::testing::pidOf;

const QString kFrestle = QStringLiteral(FRESTLE_APP);
const QString kManager = QStringLiteral(FRESTLE_MANAGER_APP);

// Far longer than what a command that ends by its own time-out takes, far
// shorter than the send's default time-out of a minute.
constexpr int kWellWithinAMinuteMs = 30'000;

bool hasEnded(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "PID (NAME) STATE ...": a zombie has ended too; its parent reaps it.
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() && (line[state] == 'Z' || line[state] == 'X');
}

// The dbus-daemon of the session: the one whose configuration lies beside
// the bus's socket.
std::optional<pid_t> busDaemon(const QString &address)
{
    const QString socketPath = address.section(QStringLiteral("path="), 1).section(u',', 0, 0);
    const QString configuration = QFileInfo(socketPath).path() + QStringLiteral("/bus.conf");
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!isPid || !commandLine.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> words = commandLine.readAll().split('\0');
        if (!words.isEmpty() && words.first().endsWith("dbus-daemon")
            && words.contains(QFile::encodeName(QStringLiteral("--config-file=") + configuration)))
            return pid;
    }
    return std::nullopt;
}

class PeerFaults : public desktop::testing::PrivateDesktopTest
{
protected:
    PeerFaults() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}

    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::optional<pid_t> pid = pidOf(finderPSN());
        ASSERT_TRUE(pid);
        finderPid = *pid;
        ASSERT_EQ(runDesktop({QStringLiteral("finder"), QStringLiteral("open"), home()}).status, 0);
    }

    void TearDown() override
    {
        // A stopped Finder cannot end by itself.
        if (finderPid)
            ::kill(finderPid, SIGCONT);
        PrivateDesktopTest::TearDown();
    }

    // Starts the desktop program; the caller waits for it.
    static void startDesktop(QProcess &process, const QStringList &arguments,
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        process.setProgram(QStringLiteral(FRESTLE_DESKTOP_PROGRAM));
        process.setArguments(arguments);
        process.setProcessEnvironment(environment);
        process.start();
        ASSERT_TRUE(process.waitForStarted());
    }

    QJsonObject frontWindow()
    {
        const ProgramRun run = runDesktop({QStringLiteral("finder"), QStringLiteral("windows")});
        EXPECT_EQ(run.status, 0) << qPrintable(run.errors);
        return QJsonDocument::fromJson(run.output.toUtf8()).array().first().toObject();
    }

    pid_t finderPid = 0;
};

// The wait looks at the windows again and again; each look used to wait the
// send's own time-out (a minute) for a Finder that had stopped.
TEST_F(PeerFaults, WaitingForWindowsEndsWithItsOwnTimeOutWhenTheFinderStops)
{
    ASSERT_EQ(::kill(finderPid, SIGSTOP), 0);
    QProcess wait;
    startDesktop(wait, {QStringLiteral("finder"), QStringLiteral("wait"), QStringLiteral("--windows"),
                        QStringLiteral("3"), QStringLiteral("--timeout"), QStringLiteral("2")});
    ASSERT_TRUE(wait.waitForFinished(kWellWithinAMinuteMs)) << "still waiting after the wait's own 2 s";
    EXPECT_EQ(wait.exitCode(), 1);
    EXPECT_TRUE(wait.readAllStandardError().startsWith("desktop: finder wait: cannot list the windows: the application "
                                                      "did not answer in time"));
}

// A command that sends several writes stops at the first that times out,
// so it waits one time-out, not one for each write. What it sent stays
// undone: once the sender has gone, the Finder cannot learn who sent it.
TEST_F(PeerFaults, AWriteThatTimesOutIsTheCommandsLast)
{
    constexpr int kTimeOutMs = 4000;
    const QJsonObject before = frontWindow();
    ASSERT_EQ(::kill(finderPid, SIGSTOP), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FRESTLE_AE_DEFAULT_TIMEOUT_MS"), QString::number(kTimeOutMs));
    QProcess set;
    startDesktop(set,
                 {QStringLiteral("finder"), QStringLiteral("set"), QStringLiteral("--view"), QStringLiteral("list"),
                  QStringLiteral("--sidebar"), QStringLiteral("99"), QStringLiteral("--toolbar"), QStringLiteral("no"),
                  QStringLiteral("--bounds"), QStringLiteral("10,20,300,400")},
                 environment);
    // One time-out and the program's start; two time-outs would not fit.
    ASSERT_TRUE(set.waitForFinished(kTimeOutMs * 15 / 8)) << "more than one time-out";
    EXPECT_EQ(set.exitCode(), 1);
    EXPECT_EQ(set.readAllStandardError(),
              "desktop: finder set: the application did not answer in time (error -1712)\n");

    ASSERT_EQ(::kill(finderPid, SIGCONT), 0);
    EXPECT_EQ(frontWindow(), before);
}

TEST_F(PeerFaults, AFinderKilledInTheMiddleOfARequestEndsTheCommandAtOnce)
{
    ASSERT_EQ(::kill(finderPid, SIGSTOP), 0);
    QProcess windows;
    startDesktop(windows, {QStringLiteral("finder"), QStringLiteral("windows")});
    // The request has reached the Finder, which does not read it.
    ASSERT_TRUE(waitUntil([this] { return bytesWaitingIn(finderPid).value_or(0) > 0; },
                          std::chrono::milliseconds(kWellWithinAMinuteMs)));
    ASSERT_EQ(::kill(finderPid, SIGKILL), 0);
    finderPid = 0;
    ASSERT_TRUE(windows.waitForFinished(kWellWithinAMinuteMs)) << "waiting on a Finder that is gone";
    EXPECT_EQ(windows.exitCode(), 1);
    EXPECT_EQ(windows.readAllStandardError(),
              "desktop: finder windows: cannot list the windows: the application went away (error -609)\n");
    EXPECT_TRUE(windows.readAllStandardOutput().isEmpty());
}

// Offscreen, a screenshot asks every application for its windows; stopped
// ones are left out, all of them within one time-out.
TEST_F(PeerFaults, AScreenshotLeavesOutStoppedApplicationsWithinOneTimeOut)
{
    QList<pid_t> stopped = {finderPid};
    for (int i = 0; i < 3; ++i) {
        const std::optional<ProcessSerialNumber> echo = launch(desktop::testing::testApplication(QStringLiteral("Echo GUI")));
        ASSERT_TRUE(echo);
        const std::optional<pid_t> pid = pidOf(*echo);
        ASSERT_TRUE(pid);
        stopped.append(*pid);
    }
    for (const pid_t pid : stopped)
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);

    const QString picture = home() + QStringLiteral("/desktop.png");
    QProcess screenshot;
    startDesktop(screenshot, {QStringLiteral("screenshot"), picture});
    // Four applications at 10 s each would take 40 s.
    const bool finished = screenshot.waitForFinished(25'000);
    for (const pid_t pid : stopped)
        ::kill(pid, SIGCONT);
    ASSERT_TRUE(finished) << "one time-out per stopped application";
    EXPECT_EQ(screenshot.exitCode(), 0) << screenshot.readAllStandardError().constData();
    EXPECT_TRUE(QFileInfo(picture).size() > 0);
}

TEST_F(PeerFaults, WhenTheBusIsKilledTheCommandsAndApplicationsEnd)
{
    const std::optional<ProcessSerialNumber> frestle = launch(kFrestle);
    session().setEnvironment("PLATFORM_METADATA_SCOPE", home());
    const std::optional<ProcessSerialNumber> manager = launch(kManager);
    ASSERT_TRUE(frestle && manager);
    QList<pid_t> applications = {finderPid};
    for (const ProcessSerialNumber &psn : {*frestle, *manager}) {
        const std::optional<pid_t> pid = pidOf(psn);
        ASSERT_TRUE(pid);
        applications.append(*pid);
    }
    const std::optional<pid_t> bus = busDaemon(session().busAddress());
    ASSERT_TRUE(bus) << "no dbus-daemon for " << qPrintable(session().busAddress());

    // One command waits of its own accord, another for a Finder that does
    // not answer, with a minute to go on each.
    QProcess wait;
    startDesktop(wait, {QStringLiteral("finder"), QStringLiteral("wait"), QStringLiteral("--windows"),
                        QStringLiteral("9"), QStringLiteral("--timeout"), QStringLiteral("60")});
    ASSERT_EQ(::kill(finderPid, SIGSTOP), 0);
    QProcess windows;
    startDesktop(windows, {QStringLiteral("finder"), QStringLiteral("windows")});
    // Only the stage is set here: on a busy machine a command may take a
    // while to start and send.
    ASSERT_TRUE(waitUntil([this] { return bytesWaitingIn(finderPid).value_or(0) > 0; },
                          std::chrono::milliseconds(kWellWithinAMinuteMs)));

    ASSERT_EQ(::kill(*bus, SIGKILL), 0);
    ASSERT_EQ(::kill(finderPid, SIGCONT), 0);
    for (QProcess *command : {&wait, &windows}) {
        ASSERT_TRUE(command->waitForFinished(kWellWithinAMinuteMs)) << qPrintable(command->arguments().join(u' '));
        EXPECT_EQ(command->exitCode(), 1);
        EXPECT_TRUE(command->readAllStandardError().startsWith("desktop: finder "));
    }
    EXPECT_TRUE(waitUntil([&] { return std::all_of(applications.cbegin(), applications.cend(), hasEnded); },
                          std::chrono::milliseconds(kWellWithinAMinuteMs)))
        << "an application outlived its desktop";
}

} // namespace
