/*
 * Checks how AppController quits and launches applications, using processes on a private desktop.
 * The fixture binds an NSArrayController to the controller's paths, so a test can select rows as
 * the table would and then call an action with a null sender. Beeps and log lines are collected in
 * m_notices and compared as a whole list, order included. Tests that act on rows launch their
 * copies first, then call refresh() so the rows know what runs, and only then select and quit.
 */
#include "manager/AppController.h"

#include "ManagerTestSupport.h"
#include "platform/foundation/PropertyList.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/testing/TestEvents.h"
#include "platform/appkit/NSArrayController.h"
#include "platform/foundation/SystemObserver.h"
#include "platform/processes/Processes.h"

#include <QDir>
#include <QFile>

namespace {

using platform::testing::isRunning;
using desktop::testing::testApplication;
using platform::SystemNotice;

SystemNotice beep()
{
    return {SystemNotice::Kind::Beep, {}};
}

SystemNotice line(const QString &text)
{
    return {SystemNotice::Kind::LogLine, text};
}

// Whether an application of that bundle identifier is on the desktop.
bool runs(const QString &bundleIdentifier)
{
    // Walks the processes afresh on each call, so waitUntil can poll it while a launch is under
    // way. A process for which no information comes back is passed over.
    for (const ProcessSerialNumber &psn : platform::testing::processWalk()) {
        const auto information = ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        if (information && information->value(kCFBundleIdentifierKey).toString() == bundleIdentifier)
            return true;
    }
    return false;
}

class ProcessControl : public desktop::testing::PrivateDesktopTest
{
protected:
    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        // Process-wide state, as is the observer set next; TearDown undoes both so that neither
        // reaches the next test.
        qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(home()));
        platform::setSystemObserver([this](const SystemNotice &notice) { m_notices.append(notice); });
        // While the controller has no paths yet, the closure answers with an empty list instead of
        // dereferencing null.
        m_rows.bindContent(&m_controller, QStringLiteral("paths"),
                           [this] { return m_controller.paths() ? m_controller.paths()->objects() : NSKeyValueCodingList(); });
        // The link the other way: quitAction takes its target from the selection in m_rows.
        m_controller.setPathsArrayController(&m_rows);
    }

    void TearDown() override
    {
        // The observer captures this, so it has to go before the fixture does; a later notice
        // would append to a destroyed list.
        platform::setSystemObserver({});
        qunsetenv("PLATFORM_METADATA_SCOPE");
        PrivateDesktopTest::TearDown();
    }

    // A copy of Frestle at <home>/<folder>/Frestle.app that quits when asked.
    QString makeRunnableCopy(const QString &folder)
    {
        // Copies share the bundle name and differ only by folder, so each gets a path, and thus a
        // row, of its own.
        const QString bundle = home() + QLatin1Char('/') + folder + QStringLiteral("/Frestle.app");
        manager::testing::makeRunnableFrestle(bundle, testApplication(QStringLiteral("Test Finder")) + QStringLiteral("/Contents/MacOS/StandIn"));
        return bundle;
    }

    // Brings the rows in line with the processes. No test calls it after quitAction, so the row
    // state checked there is the action's own doing.
    void refresh()
    {
        m_controller.syncIsRunningPaths();
        m_controller.reSync();
    }

    // Compares exact strings and returns null when no row matches. paths() is dereferenced
    // unchecked, so refresh() has to come first.
    PathObjectRef rowFor(const QString &path) const
    {
        for (const PathObjectRef &row : m_controller.paths()->rows()) {
            if (row->path == path)
                return row;
        }
        return nullptr;
    }

    // Looks the row up in arrangedObjects() because selection indexes count in the arranged order.
    // When no row has the path, the selection stays as it was.
    void select(const QString &path)
    {
        const NSKeyValueCodingList arranged = m_rows.arrangedObjects();
        for (qsizetype index = 0; index < arranged.size(); ++index) {
            if (arranged.at(index)->valueForKey(QStringLiteral("path")).toString() == path)
                m_rows.setSelectionIndexes({index});
        }
    }

    // Declared before m_rows and hence destroyed after it, so the content closure bound in SetUp
    // never outlives the controller it reads.
    AppController m_controller;
    NSArrayController m_rows;
    QList<SystemNotice> m_notices;
};

TEST_F(ProcessControl, QuitOfTheSelectedCopyRefreshesItsRow)
{
    const QString copy = makeRunnableCopy(QStringLiteral("One"));
    const auto psn = launch(copy);
    ASSERT_TRUE(psn);
    // Lists the copy as found on disk without running a scan, which gives its row a reason to stay
    // once the process has ended.
    m_controller.setIsOnHarddiskPaths(std::make_shared<QSet<QString>>(QSet<QString>{copy}));
    refresh();
    ASSERT_TRUE(rowFor(copy) && rowFor(copy)->isRunning);

    select(copy);
    m_controller.quitAction(nullptr);
    EXPECT_TRUE(m_notices.isEmpty());
    // Asked at once, without waitUntil: quitAction may return only when the copy is gone.
    EXPECT_FALSE(isRunning(*psn));
    ASSERT_TRUE(rowFor(copy));
    EXPECT_FALSE(rowFor(copy)->isRunning);
    EXPECT_FALSE(rowFor(copy)->keys().contains(QStringLiteral("psn")));
}

// Covers the quits that end nothing: a selection of none or two rows is ignored silently, while a
// single row that is idle or refuses to leave is reported.
TEST_F(ProcessControl, QuitNeedsOneRunningSelectedCopy)
{
    const QString idle = home() + QStringLiteral("/Idle/Frestle.app");
    manager::testing::makeFrestle(idle);
    const auto stays = launch(testApplication(QStringLiteral("Frestle Stays")));
    ASSERT_TRUE(stays);
    m_controller.setIsOnHarddiskPaths(std::make_shared<QSet<QString>>(QSet<QString>{idle}));
    refresh();
    // One row comes from the disk set, the other from the running process.
    ASSERT_EQ(m_rows.arrangedObjects().size(), 2);

    // None selected, then both: silence.
    m_controller.quitAction(nullptr);
    m_rows.setSelectionIndexes({0, 1});
    m_controller.quitAction(nullptr);
    EXPECT_TRUE(m_notices.isEmpty());

    // Kept for comparison: a failed quit must leave paths() as it was.
    const auto rowsBefore = m_controller.paths();
    select(idle);
    m_controller.quitAction(nullptr);
    EXPECT_EQ(m_notices, QList<SystemNotice>({beep(), line(QStringLiteral("Could not quit process."))}));
    EXPECT_EQ(m_controller.paths(), rowsBefore);

    // A copy that answers the quit event but stays: the same report, and its row still shows it running.
    m_notices.clear();
    // select() compares exact strings, so the path is first brought to the cleaned form that the
    // row holds.
    select(QDir::cleanPath(testApplication(QStringLiteral("Frestle Stays"))));
    ASSERT_EQ(m_rows.selectedObjects().size(), 1);
    m_controller.quitAction(nullptr);
    EXPECT_EQ(m_notices, QList<SystemNotice>({beep(), line(QStringLiteral("Could not quit process."))}));
    EXPECT_TRUE(isRunning(*stays));
    EXPECT_EQ(m_controller.paths(), rowsBefore);
}

// The result says whether a copy was running when the call began, so it is true even for the call
// that ends them all. The argument decides whether they are also asked to quit.
TEST_F(ProcessControl, IsRunningWithQuittingCountsBeforeQuittingAndLogsEachCopy)
{
    EXPECT_FALSE(m_controller.isRunningWithQuitting(true));
    EXPECT_FALSE(m_controller.isRunningWithQuitting(false));
    EXPECT_TRUE(m_notices.isEmpty());

    const auto first = launch(makeRunnableCopy(QStringLiteral("One")));
    const auto second = launch(makeRunnableCopy(QStringLiteral("Two")));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(m_controller.isRunningWithQuitting(false));
    EXPECT_TRUE(m_notices.isEmpty());
    EXPECT_TRUE(isRunning(*first) && isRunning(*second));

    // Read while both copies still run, since the expected log lines name the pids and an ended
    // process has none to look up.
    pid_t firstPid = 0, secondPid = 0;
    ASSERT_EQ(GetProcessPID(&*first, &firstPid), noErr);
    ASSERT_EQ(GetProcessPID(&*second, &secondPid), noErr);
    EXPECT_TRUE(m_controller.isRunningWithQuitting(true));
    EXPECT_EQ(m_notices, QList<SystemNotice>({line(QStringLiteral("Quitting Frestle (pid=%1) succeeded").arg(firstPid)),
                                              line(QStringLiteral("Quitting Frestle (pid=%1) succeeded").arg(secondPid))}));
    EXPECT_TRUE(waitUntil([&] { return !isRunning(*first) && !isRunning(*second); }));
}

TEST_F(ProcessControl, FinderIsQuitAndLaunchedAgain)
{
    m_controller.quitFinderAction(nullptr);
    EXPECT_EQ(m_notices, QList<SystemNotice>({beep(), line(QStringLiteral("Could not quit Finder."))}));

    m_notices.clear();
    // Points at the folder that holds the Test Finder bundle. It stays set until quitFinderAction
    // has returned, so it covers the relaunch as well as this first launch.
    qputenv("FRESTLE_APPLICATION_PATH", QFile::encodeName(testApplication(QStringLiteral("Test Finder")) + QStringLiteral("/..")));
    const auto finder = launch(QStringLiteral("com.apple.finder"));
    ASSERT_TRUE(finder);
    m_controller.quitFinderAction(nullptr);
    qunsetenv("FRESTLE_APPLICATION_PATH");
    EXPECT_TRUE(m_notices.isEmpty());
    // The old serial number must be gone before the identifier is looked for again; together the
    // two checks tell a new Finder from one that never left.
    EXPECT_FALSE(isRunning(*finder));
    EXPECT_TRUE(waitUntil([] { return runs(QStringLiteral("com.apple.finder")); }));
}

TEST_F(ProcessControl, ActivityMonitorIsOpened)
{
    m_controller.openActivityMonitorAction(nullptr);
    EXPECT_TRUE(m_notices.isEmpty());
    // The new process may appear only after the action has returned, hence the polling.
    EXPECT_TRUE(waitUntil([] { return runs(QStringLiteral("com.apple.ActivityMonitor")); }));
}

} // namespace
