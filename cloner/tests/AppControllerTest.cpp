// Frestle's driver run in the test process against the desktop's real Finder:
// the events it keeps, how it finds the Finder again, and what it tells the
// user when there is none.
#include "cloner/AppController.h"

#include "FinderDriver.h"
#include "cloner/LaunchedByFinder.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/processes/Processes.h"
#include "platform/testing/NoticeRecorder.h"
#include "platform/testing/TestEvents.h"

#include <QDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

using desktop::testing::DesktopFinder;
using platform::SystemNotice;
using platform::testing::NoticeRecorder;

QByteArray addressOf(const NSAppleEventDescriptorPtr &event)
{
    return std::get<platform::AEEventContent>(event->aeDesc().content).address;
}

QByteArray bytesOf(const ProcessSerialNumber &psn)
{
    return QByteArray(reinterpret_cast<const char *>(&psn), sizeof psn);
}

class AppControllerWithFinder : public desktop::testing::PrivateDesktopTest
{
protected:
    AppControllerWithFinder() : PrivateDesktopTest(DesktopFinder::Started) {}

    // Quits the Finder and starts a new one; its new serial number.
    std::optional<ProcessSerialNumber> relaunchFinder()
    {
        AppleEvent reply;
        AESendMessage(platform::eventTo(finderPSN(), kCoreEventClass, kAEQuitApplication), reply,
                      kAEWaitReply, kAEDefaultTimeout);
        if (!waitUntil([this] { return !platform::testing::isRunning(finderPSN()); }))
            return std::nullopt;
        return launch(QStringLiteral("com.apple.finder"));
    }
};

TEST_F(AppControllerWithFinder, KeepsItsReadEventsForOneFinderAndRebuildsThemForTheNext)
{
    AppController controller;
    ASSERT_TRUE(controller.sync());
    using Getter = NSAppleEventDescriptorPtr (AppController::*)();
    const Getter cachedEvents[] = {
        &AppController::descriptorFinderWindowMakeNew,         &AppController::descriptorFinderWindowGetView,
        &AppController::descriptorFinderWindowGetToolbarVisible, &AppController::descriptorFinderWindowGetSidebarWidth,
        &AppController::descriptorFinderWindowGetBounds,       &AppController::descriptorFinderWindowGetTarget,
    };
    QList<NSAppleEventDescriptorPtr> first;
    for (const Getter getter : cachedEvents) {
        first.append((controller.*getter)());
        ASSERT_TRUE(first.last());
        EXPECT_EQ(addressOf(first.last()), bytesOf(finderPSN()));
    }

    // Reads, another sync and a clone without a window all reuse them.
    QDRect bounds{1, 2, 3, 4};
    EXPECT_FALSE(controller.finderWindowGetBounds(&bounds)) << "no Finder window is open";
    EXPECT_EQ(bounds, (QDRect{1, 2, 3, 4}));
    ASSERT_TRUE(controller.sync());
    for (qsizetype i = 0; i < first.size(); ++i)
        EXPECT_EQ((controller.*cachedEvents[i])(), first[i]) << i;

    const std::optional<ProcessSerialNumber> newFinder = relaunchFinder();
    ASSERT_TRUE(newFinder);
    ASSERT_TRUE(controller.sync());
    for (qsizetype i = 0; i < first.size(); ++i) {
        const NSAppleEventDescriptorPtr rebuilt = (controller.*cachedEvents[i])();
        ASSERT_TRUE(rebuilt);
        EXPECT_NE(rebuilt, first[i]) << i;
        EXPECT_EQ(addressOf(rebuilt), bytesOf(*newFinder)) << i;
    }
}

TEST_F(AppControllerWithFinder, WithoutAFinderWindowNothingIsMadeAndNothingReported)
{
    NoticeRecorder recorder;
    AppController controller;
    controller.frestle();
    EXPECT_TRUE(finderWindows(finderPSN()).isEmpty());
    EXPECT_TRUE(recorder.notices.isEmpty());
}

// The clone in this process, where each step can be watched: the copy is made
// even when a property cannot be read, and the writes go to the new window.
TEST_F(AppControllerWithFinder, ClonesTheFrontWindowIntoANewOneAStepAway)
{
    const WindowProperties source{QDir::tempPath(), fourCharCode("lsvw"), false, 150, {100, 200, 500, 800}};
    ASSERT_TRUE(openFinderWindow(finderPSN(), source));
    AppController controller;
    controller.frestle();
    const QList<WindowProperties> windows = finderWindows(finderPSN());
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[1], source);
    WindowProperties copy = source;
    copy.bounds = {121, 221, 521, 821};
    EXPECT_EQ(windows[0], copy);
}

TEST_F(AppControllerWithFinder, TheFinderAsParentIsFoundWithTheHalvesInEitherOrder)
{
    const ProcessSerialNumber finder = finderPSN();
    const std::optional<ProcessSerialNumber> other = launch(desktop::testing::testApplication(QStringLiteral("Echo")));
    ASSERT_TRUE(other);
    struct Case {
        const char *what;
        quint64 parentPSN;
        bool isFinder;
    };
    const Case cases[] = {
        {"high half first", (quint64(finder.highLongOfPSN) << 32) | finder.lowLongOfPSN, true},
        {"halves exchanged", (quint64(finder.lowLongOfPSN) << 32) | finder.highLongOfPSN, true},
        {"another application", (quint64(other->highLongOfPSN) << 32) | other->lowLongOfPSN, false},
        {"no process either way", (quint64(0xFFFF) << 32) | 0xFFFE, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parentIsFinder(c.parentPSN), c.isFinder) << c.what;
}

class AppControllerWithoutFinder : public desktop::testing::PrivateDesktopTest
{
};

TEST_F(AppControllerWithoutFinder, EachCloneBeepsOnceAndLogsOneLine)
{
    NoticeRecorder recorder;
    AppController controller;
    controller.frestle();
    const QList<SystemNotice> once = {
        {SystemNotice::Kind::Beep, {}},
        {SystemNotice::Kind::LogLine, QStringLiteral("ERROR: Could not get the process serial number of the Finder")},
    };
    EXPECT_EQ(recorder.notices, once);
    EXPECT_FALSE(controller.applicationShouldHandleReopen(false)) << "the reopen never asks for more";
    EXPECT_EQ(recorder.notices, once + once);
}

// A Finder that stops answering in the middle of a clone ends the clone
// there: one time-out at most, a beep and a line, and no event sent after the
// one that found it stopped or gone. The next clone starts afresh.
class AppControllerWithFalteringFinder : public desktop::testing::PrivateDesktopTest
{
protected:
    // The default time-out of this process's sends, for one test.
    class ShortTimeOut
    {
    public:
        ShortTimeOut() { qputenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS", "1500"); }
        ~ShortTimeOut() { qunsetenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS"); }
    };
};

TEST_F(AppControllerWithFalteringFinder, TheCloneEndsAtTheFirstSendTheFinderLeavesUnanswered)
{
    struct Case {
        const char *finder;
        QString line;
        bool staysStopped; // continued afterwards, to count what it was sent
    };
    const Case cases[] = {
        {"Finder That Stops", QStringLiteral("ERROR: The Finder did not answer in time; the copy was abandoned"), true},
        {"Finder That Quits", QStringLiteral("ERROR: The Finder went away during the copy"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.finder);
        const std::optional<ProcessSerialNumber> finder = launch(desktop::testing::testApplication(QString::fromLatin1(c.finder)));
        ASSERT_TRUE(finder);
        pid_t pid = 0;
        ASSERT_EQ(GetProcessPID(&*finder, &pid), noErr);

        NoticeRecorder recorder;
        AppController controller;
        {
            const ShortTimeOut shortTimeOut;
            controller.frestle();
        }
        const QList<SystemNotice> told = {{SystemNotice::Kind::Beep, {}}, {SystemNotice::Kind::LogLine, c.line}};
        EXPECT_EQ(recorder.notices, told);

        if (c.staysStopped) {
            // Clicks queued meanwhile end at once, each told, and send nothing.
            ASSERT_TRUE(controller.isWaitingForFinder());
            {
                const ShortTimeOut shortTimeOut;
                controller.frestle();
                controller.frestle();
            }
            EXPECT_EQ(recorder.notices, told + told + told);
            recorder.notices.clear();

            // Continued, it serves whatever was still sent to it, then the count.
            ::kill(pid, SIGCONT);
            AppleEvent reply;
            ASSERT_EQ(AESendMessage(platform::eventTo(*finder, fourCharCode("test"), fourCharCode("cnt ")), reply,
                                    kAEWaitReply, kAEDefaultTimeout),
                      noErr);
            EXPECT_EQ(platform::testing::directLong(reply), 2) << "the bounds read, and the read that timed out";

            // Once it serves again, the next clone starts afresh: it asks the Finder again.
            ASSERT_TRUE(waitUntil([&] { return !controller.isWaitingForFinder(); }));
            {
                const ShortTimeOut shortTimeOut;
                controller.frestle();
            }
            EXPECT_EQ(recorder.notices, told);
            ::kill(pid, SIGKILL);
        }
        ASSERT_TRUE(waitUntil([&] { return !platform::testing::isRunning(*finder); }));
    }
}

} // namespace
