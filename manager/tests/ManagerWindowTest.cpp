#include "manager/ManagerWindow.h"

#include "ManagerTestSupport.h"
#include "manager/AppController.h"
#include "platform/metadata/NSMetadataQuery.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {

using namespace manager::testing;

QApplication &application()
{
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
        application();
        ScratchHomeTest::SetUp();
        AppController::initialize();
    }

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
    makeFrestle(disk() + QStringLiteral("/b/Frestle.app"), QStringLiteral("1.0"), QStringLiteral("9"));
    makeFrestle(disk() + QStringLiteral("/A/Frestle.app"), QStringLiteral("2.0"), QStringLiteral("10"));
    makeFrestle(disk() + QStringLiteral("/c/Frestle.app"), QStringLiteral("1.0"), QStringLiteral("9"));
    storeList(QStringLiteral("loginwindow"), QStringLiteral("AutoLaunchedApplicationDictionary"),
              arrayOf({loginItem(disk() + QStringLiteral("/b/Frestle.app"))}));

    AppController controller;
    const auto window = ManagerWindow::load(controller);
    QTableView &table = *window->pathsTableView();
    ASSERT_TRUE(waitUntil([&] { return !controller.query()->isGathering() && table.model()->rowCount() == 3; }));
    EXPECT_FALSE(window->progress()->isVisible());
    const QString prefix = disk();
    EXPECT_EQ(column(table, 0), QStringList({prefix + "/b/Frestle.app", prefix + "/c/Frestle.app", prefix + "/A/Frestle.app"}));
    EXPECT_EQ(column(table, 3), QStringList({"Yes", "No", "No"}));
    EXPECT_EQ(column(table, 5), QStringList({"1.0 (9)", "1.0 (9)", "2.0 (10)"}));

    // A click on the path header sorts by path alone first, ignoring case.
    table.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    EXPECT_EQ(column(table, 0), QStringList({prefix + "/A/Frestle.app", prefix + "/b/Frestle.app", prefix + "/c/Frestle.app"}));

    int emptied = 0;
    controller.addObserver(&emptied, QStringLiteral("paths"), [&] { emptied += table.model()->rowCount() == 0; });
    window->scanButton()->click();
    EXPECT_EQ(emptied, 1);
    EXPECT_TRUE(controller.query()->isGathering() ? window->progress()->isVisibleTo(window.get()) : true);
    ASSERT_TRUE(waitUntil([&] { return !controller.query()->isGathering() && table.model()->rowCount() == 3; }));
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
    ASSERT_EQ(controller.pathsArrayController()->selectedObjects().size(), 1);
    const QString selected = controller.pathsArrayController()->selectedObjects().first()->valueForKey("path").toString();
    // Neither copy runs: there is nothing to quit.
    EXPECT_FALSE(window->quitCopyButton()->isEnabled());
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
    controller.setIsOnHarddiskPaths(std::make_shared<QSet<QString>>(QSet<QString>{found}));
    controller.reSync();
    EXPECT_EQ(window->status()->text(), QStringLiteral("Searching… 1 copy so far"));
    EXPECT_TRUE(window->progress()->isVisibleTo(window.get()));
    controller.setIsOnHarddiskPaths(std::make_shared<QSet<QString>>(QSet<QString>{found, disk()}));
    controller.reSync();
    EXPECT_EQ(window->status()->text(), QStringLiteral("Searching… 2 copies so far"));
    ASSERT_TRUE(waitUntil([&] { return !controller.query()->isGathering(); }));
    EXPECT_EQ(window->status()->text(), QStringLiteral("1 copy"));
    EXPECT_FALSE(window->progress()->isVisibleTo(window.get()));
}

TEST_F(Window, ClosingTheWindowQuitsTheApplication)
{
    AppController controller;
    const auto window = ManagerWindow::load(controller);
    QTimer::singleShot(0, window.get(), [&] { window->close(); });
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] { QApplication::exit(1); });
    failSafe.start(10000);
    EXPECT_EQ(QApplication::exec(), 0); // 1 when only the fail-safe ended it
}

} // namespace
