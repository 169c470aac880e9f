/*
 * Runs the login window and the process table against real applications in a private desktop. One
 * fixture keeps the base's default start and the other asks for a running Finder, which the test
 * of the front application needs. Launched programs appear in the process list in their own time,
 * so the tests poll it by bundle identifier before they judge the result.
 */
#include "desktop/activitymonitor/ProcessTable.h"
#include "desktop/loginwindow/LoginItems.h"
#include "desktop/session/PrivateDesktop.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/testing/TestEvents.h"
#include "platform/preferences/CFPreferences.h"
#include "platform/processes/Processes.h"

#include <QApplication>

namespace {

using platform::testing::processWalk;
using desktop::testing::testApplication;

QStringList runningBundleIdentifiers()
{
    QStringList identifiers;
    // A process may end between the walk and the look at it; it then has no information and is
    // passed over.
    for (const ProcessSerialNumber &psn : processWalk()) {
        const auto information = ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        if (information)
            identifiers.append(information->value(kCFBundleIdentifierKey).toString());
    }
    return identifiers;
}

platform::PlistRef loginItem(const QString &path)
{
    auto entry = platform::PlistDictionary::create();
    entry->set(QStringLiteral("Path"), platform::PlistValue::fromString(path));
    return entry;
}

class StandInApplications : public desktop::testing::PrivateDesktopTest
{
};

TEST_F(StandInApplications, LoginWindowOpensTheLoginItemsAtItsStart)
{
    // The usable item comes last, so Echo starts only if neither the malformed entry nor the
    // missing application stops the run through the list.
    auto items = platform::PlistArray::create();
    items->append(platform::PlistValue::fromString(QStringLiteral("not a record")));
    items->append(loginItem(home() + QStringLiteral("/Deleted/Frestle.app")));
    items->append(loginItem(testApplication(QStringLiteral("Echo"))));
    CFPreferencesSetValue(QStringLiteral("AutoLaunchedApplicationDictionary"), items, QStringLiteral("loginwindow"),
                          kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    // The items must be stored before the login window starts, as it opens them at its start.
    ASSERT_TRUE(CFPreferencesSynchronize(QStringLiteral("loginwindow"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    // Only the entry that is no record drops out here; the path of the deleted application stays
    // in the list.
    EXPECT_EQ(loginwindow::loginItemPaths(),
              QStringList({home() + QStringLiteral("/Deleted/Frestle.app"), testApplication(QStringLiteral("Echo"))}));

    QString error;
    ASSERT_TRUE(desktop::startLoginWindow(&error)) << error.toStdString();
    EXPECT_TRUE(waitUntil([] { return runningBundleIdentifiers().contains(QStringLiteral("org.frestle.test.echo")); }));
    // Needs no wait of its own: the login window must already have been running to open Echo.
    EXPECT_TRUE(runningBundleIdentifiers().contains(desktop::kLoginWindowBundleIdentifier));
}

class StandInDesktop : public desktop::testing::PrivateDesktopTest
{
protected:
    StandInDesktop() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}
};

// The menu bar names the front application: the login window, started after
// the Finder as every desktop starts it, has no windows and must not be it.
TEST_F(StandInDesktop, TheLoginWindowLeavesTheFrontToTheFinder)
{
    ProcessSerialNumber front;
    // The Finder has to be in front first, or the last check could not show that the login window
    // left it there.
    ASSERT_TRUE(waitUntil([&] { return GetFrontProcess(&front) == noErr && front == finderPSN(); }));
    QString error;
    ASSERT_TRUE(desktop::startLoginWindow(&error)) << error.toStdString();
    // Listed once announced, and it would have taken the front before that.
    ASSERT_TRUE(waitUntil([] { return runningBundleIdentifiers().contains(desktop::kLoginWindowBundleIdentifier); }));
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    EXPECT_EQ(front, finderPSN());
}

TEST_F(StandInApplications, ActivityMonitorListsTheDesktopsProcesses)
{
    // QApplication keeps references to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "desktop_tests";
    static char *argv[] = {name, nullptr};
    static QApplication application(argc, argv);

    ASSERT_TRUE(launch(QStringLiteral("com.apple.ActivityMonitor")));
    const auto echo = launch(testApplication(QStringLiteral("Echo")));
    ASSERT_TRUE(echo);
    pid_t echoPid = 0;
    ASSERT_EQ(GetProcessPID(&*echo, &echoPid), noErr);

    desktop::ProcessTable table;
    // Refreshed only after both launches, so that the table can hold both applications.
    table.refresh();
    QStringList rows;
    // Joins the first three columns into one line, such as "Echo 4242 org.frestle.test.echo" for a
    // pid of 4242.
    for (int row = 0; row < table.rowCount(); ++row)
        rows.append(table.item(row, 0)->text() + QLatin1Char(' ') + table.item(row, 1)->text() + QLatin1Char(' ')
                    + table.item(row, 2)->text());
    // Exactly two rows: the test's own process, which holds the table, must not be listed. The
    // assertion also guards the rows.at calls below, which need both rows to exist.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows.at(0).startsWith(QStringLiteral("Activity Monitor "))) << qPrintable(rows.at(0));
    EXPECT_EQ(rows.at(1), QStringLiteral("Echo %1 org.frestle.test.echo").arg(echoPid));
}

} // namespace
