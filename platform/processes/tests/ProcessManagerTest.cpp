/*
 * Runs the Process Manager calls against real Echo applications, launched in a private session for
 * each test. Launching returns a serial number once the application is on the bus, and the tests
 * then compare the walk, the dictionaries and the front with it. Changes made by other processes
 * arrive late, so they are polled with waitUntil rather than read once. Where a test needs an
 * application as the launcher, it sends Echo an event that makes it launch the second bundle.
 */
#include "platform/processes/Processes.h"

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/testing/PrivateSessionTest.h"
#include "platform/testing/TestEvents.h"

#include <QFile>

#include <unistd.h>

namespace {

using platform::eventTo;
using platform::testing::testApplication;
using platform::testing::isRunning;
using platform::testing::processWalk;


class ProcessManager : public platform::testing::PrivateSessionTest
{
protected:
    // Quits through the quit event and waits until the process has gone.
    void quit(const ProcessSerialNumber &psn)
    {
        AppleEvent reply;
        ASSERT_EQ(AESendMessage(eventTo(psn, kCoreEventClass, kAEQuitApplication), reply, kAEWaitReply, kAEDefaultTimeout), noErr);
        // The reply can arrive while the process is still ending, so its number must stop
        // resolving before a test goes on.
        ASSERT_TRUE(waitUntil([&] { return !isRunning(psn); }));
    }

    static std::optional<QVariantMap> information(const ProcessSerialNumber &psn)
    {
        return ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
    }
};

// Launches two applications, quits and relaunches the first, and then uses its old number with
// each call that takes one.
TEST_F(ProcessManager, WalkIsInConnectionOrderAndStaleNumbersNameNoProcess)
{
    const auto first = launch(testApplication(QStringLiteral("Echo")));
    const auto second = launch(testApplication(QStringLiteral("Echo Copy")));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(processWalk(), (QList<ProcessSerialNumber>{*first, *second}));

    // The same bundle relaunched connects last and gets a new number.
    quit(*first);
    const auto relaunched = launch(testApplication(QStringLiteral("Echo")));
    ASSERT_TRUE(relaunched);
    EXPECT_NE(*relaunched, *first);
    EXPECT_EQ(processWalk(), (QList<ProcessSerialNumber>{*second, *relaunched}));

    // From here on *first is stale: the dictionary, the pid and a send must each report it as gone
    // rather than reach the relaunched copy.
    EXPECT_EQ(information(*first), std::nullopt);
    pid_t pid = 0;
    EXPECT_EQ(GetProcessPID(&*first, &pid), procNotFound);
    AppleEvent reply;
    EXPECT_EQ(AESendMessage(eventTo(*first, kCoreEventClass, kAEQuitApplication), reply, kAEWaitReply, kAEDefaultTimeout),
              procNotFound);
    // A walk may go on from a number that is gone.
    ProcessSerialNumber next = *first;
    // The old number still marks a place in the order: *second connected after it, so it comes
    // next, ahead of *relaunched.
    ASSERT_EQ(GetNextProcess(&next), noErr);
    EXPECT_EQ(next, *second);
    next = *relaunched;
    // *relaunched connected last, so nothing follows it.
    EXPECT_EQ(GetNextProcess(&next), procNotFound);
}

TEST_F(ProcessManager, WalkOfAnEmptyDesktopEndsAtOnce)
{
    ProcessSerialNumber psn;
    EXPECT_EQ(GetNextProcess(&psn), procNotFound);
}

TEST_F(ProcessManager, InformationDictionaryDescribesTheApplication)
{
    const auto echo = launch(testApplication(QStringLiteral("Echo")));
    ASSERT_TRUE(echo);
    const std::optional<QVariantMap> info = information(*echo);
    ASSERT_TRUE(info);
    pid_t pid = 0;
    ASSERT_EQ(GetProcessPID(&*echo, &pid), noErr);
    EXPECT_EQ(info->value(kProcessPIDKey).toLongLong(), pid);
    // The dictionary holds the serial number packed in one quint64, so it is unpacked before it is
    // compared.
    EXPECT_EQ(platform::unpackSerialNumber(info->value(kProcessPSNKey).toULongLong()), *echo);
    EXPECT_EQ(info->value(kCFBundleIdentifierKey).toString(), QStringLiteral("org.frestle.test.echo"));
    EXPECT_EQ(info->value(kProcessBundlePathKey).toString(), testApplication(QStringLiteral("Echo")));
    EXPECT_FALSE(info->contains(kProcessParentPSNKey)) << "launched by a process that is no application";
}

// Uses the test program itself, which is on the bus and has a number but is not an application.
TEST_F(ProcessManager, CurrentProcessIsTheCaller)
{
    ProcessSerialNumber current;
    ASSERT_EQ(GetCurrentProcess(&current), noErr);
    EXPECT_NE(current, (ProcessSerialNumber{kNoProcess, kNoProcess}));
    // The {0, 2} form must lead to the same process as the real number that GetCurrentProcess
    // gave.
    const ProcessSerialNumber self{kNoProcess, kCurrentProcess};
    const std::optional<QVariantMap> info = information(self);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value(kProcessPIDKey).toLongLong(), ::getpid());
    EXPECT_EQ(platform::unpackSerialNumber(info->value(kProcessPSNKey).toULongLong()), current);
    EXPECT_FALSE(info->contains(kProcessBundlePathKey)) << "a test program is in no bundle";
    // Not an application: not in the walk.
    EXPECT_FALSE(processWalk().contains(current));
}

// Reads the parent's pid from the kernel, independently of the bus; 0 when the process has gone or
// the line cannot be parsed.
pid_t parentPid(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (comm) state ppid ...": comm may hold spaces, so count from ')'.
    const QByteArray line = stat.readAll();
    // For "42 (a b) S 7 1", skipping ')' and the space leaves "S 7 1"; splitting at spaces puts
    // the state at index 0 and the parent, 7, at index 1.
    return pid_t(line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toInt());
}

// The launch has to come from Echo, since a launch by the test program leaves no ParentPSN entry.
TEST_F(ProcessManager, ParentIsTheLaunchingApplicationEvenAfterItQuit)
{
    const auto launcher = launch(testApplication(QStringLiteral("Echo")));
    ASSERT_TRUE(launcher);
    // Echo answers this event by launching the bundle whose path is the direct object and replying
    // with the new pid.
    AppleEvent launchEvent = eventTo(*launcher, fourCharCode("test"), fourCharCode("laun"));
    AEDesc path;
    AECreateDesc(typeChar, testApplication(QStringLiteral("Echo Copy")).toUtf8(), path);
    AEPutParamDesc(launchEvent, keyDirectObject, path);
    AppleEvent reply;
    ASSERT_EQ(AESendMessage(launchEvent, reply, kAEWaitReply, kAEDefaultTimeout), noErr);
    const pid_t childPid = platform::testing::directLong(reply);
    // directLong gives 0 when the reply has no direct object, so a launch that failed inside Echo
    // stops the test here.
    ASSERT_GT(childPid, 0);
    // The reply carries the pid as soon as the process is started; its serial number exists only
    // once it has connected to the bus.
    const auto child = platform::waitForApplication(childPid, std::chrono::seconds(10));
    ASSERT_TRUE(child);

    const quint64 expected = platform::serialNumberValue(*launcher);
    // A missing dictionary or entry reads as 0 and fails the comparison instead of dereferencing
    // an empty optional.
    EXPECT_EQ(information(*child).value_or(QVariantMap()).value(kProcessParentPSNKey).toULongLong(), expected);
    // The workspace starts applications detached: in a session of their own,
    // so the launcher's terminal and its signals to its group never reach them.
    EXPECT_EQ(::getsid(childPid), childPid);

    quit(*launcher);
    // The launcher's number no longer resolves, but the child must still report the same value as
    // before.
    EXPECT_EQ(information(*child).value_or(QVariantMap()).value(kProcessParentPSNKey).toULongLong(), expected);
}

// A process that has ended keeps its /proc entry until its parent waits for it, so the entry's
// disappearance shows that it was reaped.
TEST_F(ProcessManager, ALaunchedApplicationThatEndsLeavesNoZombieBehind)
{
    const auto launcher = launch(testApplication(QStringLiteral("Echo")));
    ASSERT_TRUE(launcher);
    AppleEvent launchEvent = eventTo(*launcher, fourCharCode("test"), fourCharCode("laun"));
    AEDesc path;
    AECreateDesc(typeChar, testApplication(QStringLiteral("Echo Copy")).toUtf8(), path);
    AEPutParamDesc(launchEvent, keyDirectObject, path);
    AppleEvent reply;
    ASSERT_EQ(AESendMessage(launchEvent, reply, kAEWaitReply, kAEDefaultTimeout), noErr);
    const pid_t childPid = platform::testing::directLong(reply);
    const auto child = platform::waitForApplication(childPid, std::chrono::seconds(10));
    ASSERT_TRUE(child);
    pid_t launcherPid = 0;
    ASSERT_EQ(GetProcessPID(&*launcher, &launcherPid), noErr);
    // Only a parent can reap its child, so the launcher must be the direct parent for the check
    // below to say anything about it.
    ASSERT_EQ(parentPid(childPid), launcherPid) << "started without a copy of the launcher in between";

    quit(*child);
    // The launcher, still running, reaps it: its pid is gone, not a zombie.
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(childPid)); }));
    // Had the launcher ended, the child would have passed to another process that could reap it,
    // and the test would prove nothing.
    EXPECT_TRUE(isRunning(*launcher));
}

// Follows the front through two launches, an activation and a quit, starting from a desktop with
// no application.
TEST_F(ProcessManager, FrontIsTheLatestLaunchedOrActivatedAndFallsBackWhenItQuits)
{
    ProcessSerialNumber front;
    EXPECT_EQ(GetFrontProcess(&front), procNotFound);
    const auto first = launch(testApplication(QStringLiteral("Echo")));
    ASSERT_TRUE(first);
    // Read without polling: the new application must already be in front when launch returns.
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    EXPECT_EQ(front, *first);
    const auto second = launch(testApplication(QStringLiteral("Echo Copy")));
    ASSERT_TRUE(second);
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    EXPECT_EQ(front, *second);

    // A failed call counts as not in front, so polling goes on through a moment when no
    // application holds it.
    auto frontIs = [](const ProcessSerialNumber &psn) {
        ProcessSerialNumber now;
        return GetFrontProcess(&now) == noErr && now == psn;
    };
    ASSERT_EQ(SetFrontProcess(&*first), noErr);
    // SetFrontProcess has only sent the activate event; *first takes the front when it serves that
    // event.
    EXPECT_TRUE(waitUntil([&] { return frontIs(*first); }));
    quit(*first);
    // *second is not activated again: it must regain the front merely because *first has gone.
    EXPECT_TRUE(waitUntil([&] { return frontIs(*second); }));
    EXPECT_EQ(SetFrontProcess(&*first), procNotFound);
}

} // namespace
