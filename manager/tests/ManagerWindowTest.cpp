/*
 * Checks the manager's window inside the test process, through its widgets and its controller. The
 * fixture makes the application object and the scratch home before it initializes the controller
 * class; a test then plants its copies, builds a controller and loads a window on it. Searches
 * finish through the event loop, so a test waits until the query has stopped gathering before it
 * trusts rows or status. The controller is declared before the window in each test, so the window
 * is destroyed first.
 */
#include "manager/ManagerWindow.h"

#include "ManagerTestSupport.h"
#include "manager/AppController.h"
#include "platform/appkit/ElidingLabel.h"
#include "platform/metadata/NSMetadataQuery.h"
#include "platform/testing/WithoutReadOverride.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QScopeGuard>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace manager::testing;

// Qt allows one application object per process, so the first call makes it and later calls return
// the same one. It is never deleted, which avoids tearing Qt down while static objects are being
// destroyed.
QApplication &application()
{
    // QApplication keeps references to the argument count and strings, so they must live as long
    // as it does; locals on the stack would not.
    static int argc = 1;
    static char name[] = "manager_window_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

class Window : public ScratchHomeTest
{
protected:
    void SetUp() override
    {
        // Widgets need the application object, so it comes first. The controller class is
        // initialized last, once the base class has set up its part.
        application();
        ScratchHomeTest::SetUp();
        AppController::initialize();
    }

    // The menu bar's item of that path ("Frestle > Move to Trash").
    static QAction *menuItem(const QMainWindow &window, const QString &menu, const QString &item)
    {
        // Menu texts may hold an ampersand that marks the shortcut letter, so it is removed from a
        // copy of the text before comparing. Bar entries without a menu are skipped.
        for (QAction *entry : window.menuBar()->actions()) {
            if (!entry->menu() || QString(entry->text()).remove(QLatin1Char('&')) != menu)
                continue;
            for (QAction *action : entry->menu()->actions()) {
                if (QString(action->text()).remove(QLatin1Char('&')) == item)
                    return action;
            }
        }
        // Callers must check for null before they trigger the action.
        return nullptr;
    }

    // Reads one column from the top row to the bottom one in the model's present order, so it
    // checks the sorting as well as the values.
    static QStringList column(const QTableView &table, int section)
    {
        QStringList values;
        for (int row = 0; row < table.model()->rowCount(); ++row)
            values.append(table.model()->index(row, section).data().toString());
        return values;
    }
};

TEST_F(Window, RowsAppearSortedAndScanEmptiesThenRefills)
{
    // Name, version and build differ so that the orders can be told apart: b and c share 1.0 (9),
    // while A has 2.0 (10).
    makeFrestle(disk() + QStringLiteral("/b/Frestle.app"), QStringLiteral("1.0"), QStringLiteral("9"));
    makeFrestle(disk() + QStringLiteral("/A/Frestle.app"), QStringLiteral("2.0"), QStringLiteral("10"));
    makeFrestle(disk() + QStringLiteral("/c/Frestle.app"), QStringLiteral("1.0"), QStringLiteral("9"));
    storeList(QStringLiteral("loginwindow"), QStringLiteral("AutoLaunchedApplicationDictionary"),
              arrayOf({loginItem(disk() + QStringLiteral("/b/Frestle.app"))}));

    AppController controller;
    const auto window = ManagerWindow::load(controller);
    QTableView &table = *window->pathsTableView();
    // Waits for both the end of the search and the third row, since the rows are what the checks
    // below read.
    ASSERT_TRUE(waitUntil([&] { return !controller.query()->isGathering() && table.model()->rowCount() == 3; }));
    EXPECT_FALSE(window->progress()->isVisible());
    const QString prefix = disk();
    // c stands before A although A's path sorts first, so the starting order is not by path; the
    // versions run 1.0, 1.0, 2.0.
    EXPECT_EQ(column(table, 0), QStringList({prefix + "/b/Frestle.app", prefix + "/c/Frestle.app", prefix + "/A/Frestle.app"}));
    EXPECT_EQ(column(table, 3), QStringList({"Yes", "No", "No"}));
    EXPECT_EQ(column(table, 5), QStringList({"1.0 (9)", "1.0 (9)", "2.0 (10)"}));

    // A click on the path header sorts by path alone first, ignoring case.
    table.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    EXPECT_EQ(column(table, 0), QStringList({prefix + "/A/Frestle.app", prefix + "/b/Frestle.app", prefix + "/c/Frestle.app"}));

    // Counts the changes of "paths" at which the table was empty. The variable's address also
    // serves as the observer's identity, for adding and for removing it.
    int emptied = 0;
    controller.addObserver(&emptied, QStringLiteral("paths"), [&] { emptied += table.model()->rowCount() == 0; });
    window->scanButton()->click();
    // One click must empty the table exactly once, so that old rows do not stand there as if they
    // were new results.
    EXPECT_EQ(emptied, 1);
    // The search may already be over here, so the progress bar is judged only while it still runs.
    // isVisibleTo() asks whether it would show with its window, whether or not that is on the
    // screen.
    EXPECT_TRUE(controller.query()->isGathering() ? window->progress()->isVisibleTo(window.get()) : true);
    ASSERT_TRUE(waitUntil([&] { return !controller.query()->isGathering() && table.model()->rowCount() == 3; }));
    // The observer refers to local variables that are destroyed before the controller is, so it
    // must be removed first.
    controller.removeObserver(&emptied, QStringLiteral("paths"));
}

TEST_F(Window, SelectionReachesTheControllerAndSurvivesARefresh)
{
    makeFrestle(disk() + QStringLiteral("/one/Frestle.app"));
    makeFrestle(disk() + QStringLiteral("/two/Frestle.app"));
    AppController controller;
    const auto window = ManagerWindow::load(controller);
    QTableView &table = *window->pathsTableView();
    ASSERT_TRUE(waitUntil([&] { return !controller.query()->isGathering() && table.model()->rowCount() == 2; }));
    EXPECT_FALSE(window->quitCopyButton()->isEnabled());

    table.selectRow(1);
    // The table's selection and the controller's must agree, because the actions work on the
    // controller's selected objects.
    ASSERT_EQ(controller.pathsArrayController()->selectedObjects().size(), 1);
    const QString selected = controller.pathsArrayController()->selectedObjects().first()->valueForKey("path").toString();
    // Neither copy runs: there is nothing to quit.
    EXPECT_FALSE(window->quitCopyButton()->isEnabled());
    // The rows are rebuilt as new objects with equal content. A selection kept by object identity
    // would be lost here; it has to be found again by what the row says.
    controller.reSync(); // equal rows, new objects
    ASSERT_EQ(table.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table.selectionModel()->selectedRows().first().data().toString(), selected);
}

TEST_F(Window, TheStatusCountsWhatTheSearchHasFoundSoFar)
{
    makeFrestle(disk() + QStringLiteral("/one/Frestle.app"));
    AppController controller;
    const auto window = ManagerWindow::load(controller);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Frestle Manager"));
    EXPECT_FALSE(window->windowIcon().isNull());
    // The query tells of its end through the event loop, which has not run yet.
    ASSERT_TRUE(controller.query()->isGathering());
    const QString found = disk() + QStringLiteral("/one/Frestle.app");
    // Sets the found paths by hand while the search is still open, which makes the interim count
    // predictable.
    controller.setIsOnHarddiskPaths(std::make_shared<QSet<QString>>(QSet<QString>{found}));
    controller.reSync();
    EXPECT_EQ(window->status()->text(), QStringLiteral("Searching… 1 copy so far"));
    EXPECT_TRUE(window->progress()->isVisibleTo(window.get()));
    // The second path is there just to raise the count to two and bring out the plural.
    controller.setIsOnHarddiskPaths(std::make_shared<QSet<QString>>(QSet<QString>{found, disk()}));
    controller.reSync();
    EXPECT_EQ(window->status()->text(), QStringLiteral("Searching… 2 copies so far"));
    ASSERT_TRUE(waitUntil([&] { return !controller.query()->isGathering(); }));
    // The real result has replaced the paths set by hand, so the count drops from two to one and
    // the progress bar goes.
    EXPECT_EQ(window->status()->text(), QStringLiteral("1 copy"));
    EXPECT_FALSE(window->progress()->isVisibleTo(window.get()));
}

// A copy in a folder this user may not read cannot be found: the status
// says that the list may lack it.
TEST_F(Window, TheStatusSaysWhenFoldersCouldNotBeRead)
{
    makeFrestle(disk() + QStringLiteral("/one/Frestle.app"));
    makeFrestle(disk() + QStringLiteral("/locked/Frestle.app"));
    const QByteArray locked = QFile::encodeName(disk() + QStringLiteral("/locked"));
    // With no permissions at all the folder cannot be listed, so the copy inside it stays unfound.
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    // Gives the permissions back however the test ends, by a failed ASSERT or a skip too, so that
    // the folder can be cleaned up.
    const auto unlock = qScopeGuard([&] { ::chmod(locked.constData(), 0755); });
    const platform::testing::WithoutReadOverride asPlainUser;
    // Some users, such as root, can read a folder whatever its permissions say. If the folder
    // still opens, the case cannot be produced and the test is skipped.
    if (const int probe = ::open(locked.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "this user reads folders without permission";
    }

    AppController controller;
    const auto window = ManagerWindow::load(controller);
    ASSERT_TRUE(waitUntil([&] { return !controller.query()->isGathering(); }));
    // The copy in the readable folder is counted, and the locked folder appears as a number and
    // not by name.
    EXPECT_EQ(window->status()->text(), QStringLiteral("1 copy; 1 folder could not be read, so the list may be incomplete"));
}

TEST_F(Window, ClosingTheWindowQuitsTheApplication)
{
    AppController controller;
    const auto window = ManagerWindow::load(controller);
    // The close is queued and runs once exec() below has started its loop; quitting has an effect
    // only on a running loop.
    QTimer::singleShot(0, window.get(), [&] { window->close(); });
    QTimer failSafe;
    failSafe.setSingleShot(true);
    // Without this a window that fails to quit the application would hang the test. After ten
    // seconds it ends the loop with 1, which the check tells apart from a proper quit with 0.
    QObject::connect(&failSafe, &QTimer::timeout, [] { QApplication::exit(1); });
    failSafe.start(10000);
    EXPECT_EQ(QApplication::exec(), 0); // 1 when only the fail-safe ended it
}

// What failed is said in the window until the next action, in words a
// screen reader finds (its accessible name is the whole text, and it says
// what it is), besides the beep and the line.
TEST_F(Window, AFailedActionIsSaidInTheWindowUntilTheNextAction)
{
    const QString bundle = disk() + QStringLiteral("/one/Frestle.app");
    makeFrestle(bundle);
    AppController controller;
    // Replaces the move to the Trash with one that always fails and gives a reason, so the outcome
    // does not depend on a running Finder. It is handed to the controller before the window is
    // loaded.
    manager::ScriptingServices refusing;
    refusing.moveToTrash = [](const QString &, std::optional<QString> *error) -> std::optional<QString> {
        *error = QStringLiteral("Permission denied");
        return std::nullopt;
    };
    controller.setScriptingServices(refusing);
    const auto window = ManagerWindow::load(controller);
    QTableView &table = *window->pathsTableView();
    ASSERT_TRUE(waitUntil([&] { return !controller.query()->isGathering() && table.model()->rowCount() == 1; }));
    platform::ElidingLabel &failure = *window->failure();
    EXPECT_FALSE(failure.isVisibleTo(window.get()));

    table.selectRow(0);
    QAction *trash = menuItem(*window, QStringLiteral("Frestle"), QStringLiteral("Move to Trash"));
    ASSERT_TRUE(trash);
    // Created just before the action, so that it records nothing from loading or searching.
    NoticeRecorder recorder;
    trash->trigger();
    // The log line stays short, while the window's text appends the reason that the service gave.
    EXPECT_EQ(recorder.notices, QList<platform::SystemNotice>({beep(), line(QStringLiteral("Could not move to trash."))}));
    EXPECT_TRUE(failure.isVisibleTo(window.get()));
    EXPECT_EQ(failure.text(), QStringLiteral("Could not move to trash. Permission denied"));
    // Asks as a screen reader would: the name must be the full message, and the description must
    // say what kind of line it is.
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(&failure);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), failure.text());
    EXPECT_FALSE(read->text(QAccessible::Description).isEmpty());

    // Another failure replaces it; an action that succeeds clears it.
    trash->trigger();
    EXPECT_EQ(failure.text(), QStringLiteral("Could not move to trash. Permission denied"));
    window->scanButton()->click();
    EXPECT_FALSE(failure.isVisibleTo(window.get()));
    // Two failures gave a beep and a line each, which makes four; the scan added nothing.
    EXPECT_EQ(recorder.notices.size(), 4);
}

// However many search folders are missing, the window stays within its
// screen: the status loses its end, and the whole of it is in the tooltip
// and read by a screen reader.
TEST_F(Window, ALongStatusIsElidedAndTheWindowStaysOnItsScreen)
{
    // One real folder and forty missing ones, numbered 0 to 39. The scope has to be in the
    // environment before the controller is built and starts its search.
    QStringList scope{disk()};
    for (int index = 0; index < 40; ++index)
        scope.append(home() + QStringLiteral("/A folder that is not there %1").arg(index));
    qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(scope.join(QLatin1Char(':'))));
    AppController controller;
    const auto window = ManagerWindow::load(controller);
    ASSERT_TRUE(waitUntil([&] { return !controller.query()->isGathering(); }));
    // Lets pending layout work finish, so that the widths measured below are final.
    QApplication::processEvents();

    const QRect screen = window->screen()->availableGeometry();
    // The minimum width counts as well: if it followed the full text, the window would be forced
    // wider than the screen.
    EXPECT_LE(window->minimumSizeHint().width(), screen.width());
    EXPECT_LE(window->width(), screen.width());
    const platform::ElidingLabel &status = *window->status();
    EXPECT_TRUE(status.text().startsWith(QStringLiteral("The search folders ")));
    // text() still returns the whole message, down to the last folder, although the label draws a
    // shortened one.
    EXPECT_TRUE(status.text().endsWith(QStringLiteral("not there 39 do not exist")));
    EXPECT_TRUE(status.isElided());
    EXPECT_EQ(status.toolTip(), status.text());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window->status())->text(QAccessible::Name), status.text());

    // A status that fits has no tooltip to repeat it.
    qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(disk()));
    // A scan reads the scope again, so the same window can go from the long message to a short
    // one.
    window->scanButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !controller.query()->isGathering(); }));
    EXPECT_EQ(status.text(), QStringLiteral("0 copies"));
    EXPECT_FALSE(status.isElided());
    EXPECT_TRUE(status.toolTip().isEmpty());
}

// Help > About names the application and its version, and leaves the
// window usable while it shows.
TEST_F(Window, AboutSaysTheVersion)
{
    AppController controller;
    const auto window = ManagerWindow::load(controller);
    QAction *about = menuItem(*window, QStringLiteral("Help"), QStringLiteral("About Frestle Manager"));
    ASSERT_TRUE(about);
    // Returns at once because the box is not modal; a modal one would run its own loop here and
    // the test would wait for somebody to close it.
    about->trigger();
    QWidget *shown = nullptr;
    // The window hands out no pointer to the box, so it is looked up among the visible top-level
    // widgets by its title.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == QStringLiteral("About Frestle Manager"))
            shown = widget;
    }
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->isModal());
    const auto *box = qobject_cast<QMessageBox *>(shown);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Frestle Manager\nVersion " FRESTLE_VERSION));
}

} // namespace
