// The built Frestle.app on a private desktop with the real Finder: launched
// by a click in a Finder window's toolbar, by another process, reopened, and
// with the Finder gone or relaunched.
#include "FinderDriver.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/processes/Processes.h"
#include "platform/testing/TestEvents.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using desktop::testing::DesktopFinder;
using platform::eventTo;
using platform::testing::isRunning;

const QString kFrestle = QStringLiteral(FRESTLE_APP);
const QString kNoFinderLine = QStringLiteral("ERROR: Could not get the process serial number of the Finder");

std::optional<ProcessSerialNumber> runningFrestle()
{
    ProcessSerialNumber psn;
    while (GetNextProcess(&psn) == noErr) {
        const auto information = ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        if (information && information->value(kCFBundleIdentifierKey).toString() == QLatin1String("com.quillfen.frestle"))
            return psn;
    }
    return std::nullopt;
}

// The reopen as the Finder sends it; Frestle answers once its clone is done.
bool reopen(const ProcessSerialNumber &frestle)
{
    AppleEvent reply;
    return AESendMessage(eventTo(frestle, kCoreEventClass, kAEReopenApplication), reply, kAEWaitReply,
                         kAEDefaultTimeout)
        == noErr;
}

// Frestle run as a plain command: no application is its parent, and its
// standard error is the test's to read.
std::optional<ProcessSerialNumber> startFrestle(QProcess &process)
{
    process.start(kFrestle + QStringLiteral("/Contents/MacOS/Frestle"));
    if (!process.waitForStarted())
        return std::nullopt;
    return platform::waitForApplication(process.processId(), std::chrono::seconds(10));
}

WindowProperties movedCopy(WindowProperties window)
{
    window.bounds = {qint16(window.bounds.top + 21), qint16(window.bounds.left + 21),
                     qint16(window.bounds.bottom + 21), qint16(window.bounds.right + 21)};
    return window;
}

class FrestleApp : public desktop::testing::PrivateDesktopTest
{
protected:
    explicit FrestleApp(DesktopFinder finder = DesktopFinder::Started) : PrivateDesktopTest(finder) {}

    // A folder of the test's home, shown with settings none of which is a
    // new window's default.
    WindowProperties sourceWindow(const QString &name)
    {
        const QString folder = home() + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        return {folder, fourCharCode("clvw"), false, 211, {120, 90, 520, 790}};
    }
};

// The folder name holds quotes, spaces and letters beyond ASCII: the copy
// must show the very same folder.
TEST_F(FrestleApp, AClickInTheToolbarCopiesTheFrontWindowAndEachReopenOneMore)
{
    const WindowProperties source = sourceWindow(QStringLiteral("\"Quoted\" it's Ünïcødé 文件夹"));
    ASSERT_TRUE(openFinderWindow(finderPSN(), source));
    ASSERT_TRUE(addFinderToolbarItem(finderPSN(), kFrestle));
    ASSERT_TRUE(clickFinderToolbarItem(finderPSN(), QStringLiteral("Frestle")));

    // The copy is done once its target, written last, is there.
    const QList<WindowProperties> cloned = {movedCopy(source), source};
    QList<WindowProperties> windows;
    EXPECT_TRUE(waitUntil([&] { return (windows = finderWindows(finderPSN())) == cloned; }))
        << ::testing::PrintToString(windows);

    const std::optional<ProcessSerialNumber> frestle = runningFrestle();
    ASSERT_TRUE(frestle);
    ASSERT_TRUE(reopen(*frestle));
    windows = finderWindows(finderPSN());
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows[0], movedCopy(movedCopy(source))) << "the copy of the front window, which was the first copy";
}

TEST_F(FrestleApp, LaunchedByAnotherProcessItWaitsForTheFirstReopen)
{
    const WindowProperties source = sourceWindow(QStringLiteral("plain"));
    ASSERT_TRUE(openFinderWindow(finderPSN(), source));
    const std::optional<ProcessSerialNumber> frestle = launch(kFrestle);
    ASSERT_TRUE(frestle);
    // Launching is over once an event is served; a copy made then would show.
    ASSERT_TRUE(reopen(*frestle));
    const QList<WindowProperties> windows = finderWindows(finderPSN());
    ASSERT_EQ(windows.size(), 2) << "one copy, by the reopen";
    EXPECT_EQ(windows[0], movedCopy(source));
}

TEST_F(FrestleApp, AFinderRelaunchedBetweenTwoReopensIsFoundAgain)
{
    const std::optional<ProcessSerialNumber> frestle = launch(kFrestle);
    ASSERT_TRUE(frestle);
    const WindowProperties source = sourceWindow(QStringLiteral("first"));
    ASSERT_TRUE(openFinderWindow(finderPSN(), source));
    ASSERT_TRUE(reopen(*frestle));
    ASSERT_EQ(finderWindows(finderPSN()).size(), 2);

    AppleEvent reply;
    AESendMessage(eventTo(finderPSN(), kCoreEventClass, kAEQuitApplication), reply, kAEWaitReply,
                  kAEDefaultTimeout);
    ASSERT_TRUE(waitUntil([this] { return !isRunning(finderPSN()); }));
    const std::optional<ProcessSerialNumber> finder = launch(QStringLiteral("com.apple.finder"));
    ASSERT_TRUE(finder);
    const WindowProperties second = sourceWindow(QStringLiteral("second"));
    ASSERT_TRUE(openFinderWindow(*finder, second));

    ASSERT_TRUE(reopen(*frestle));
    const QList<WindowProperties> windows = finderWindows(*finder);
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0], movedCopy(second));
}

TEST_F(FrestleApp, WithoutAFinderWindowAReopenDoesNothingSilently)
{
    QProcess frestle;
    const std::optional<ProcessSerialNumber> psn = startFrestle(frestle);
    ASSERT_TRUE(psn);
    ASSERT_TRUE(reopen(*psn));
    EXPECT_TRUE(finderWindows(finderPSN()).isEmpty());
    EXPECT_EQ(frestle.readAllStandardError(), QByteArray()) << "no beep, no log line";
}

class FrestleAppWithoutFinder : public FrestleApp
{
protected:
    FrestleAppWithoutFinder() : FrestleApp(DesktopFinder::None) {}
};

// Frestle's standard error carries the system log and the terminal bell.
TEST_F(FrestleAppWithoutFinder, LaunchAndEachReopenBeepOnceAndLogOneLine)
{
    QProcess frestle;
    const std::optional<ProcessSerialNumber> psn = startFrestle(frestle);
    ASSERT_TRUE(psn);
    QByteArray error;
    const auto noticesAre = [&](int count) {
        error += frestle.readAllStandardError();
        return error.count('\a') == count && error.count(kNoFinderLine.toUtf8()) == count;
    };
    ASSERT_TRUE(waitUntil([&] { return noticesAre(1); })) << error.constData();
    ASSERT_TRUE(reopen(*psn));
    EXPECT_TRUE(waitUntil([&] { return noticesAre(2); })) << error.constData();
    EXPECT_EQ(error.count('\n'), 2) << error.constData();
}

} // namespace
