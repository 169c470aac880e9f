// `desktop ui` as a newcomer meets it, on a desktop whose Finder shows a
// window: the windows as JSON, and errors in words with the status they
// deserve.
#include "DesktopProgram.h"

#include "desktop/testing/PrivateDesktopTest.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using desktop::testing::testApplication;

// Runs the desktop program as a separate process and judges it by exit status, standard output and
// standard error. The fixture makes a folder with one item, opens it in the Finder and waits until
// the item is listed, so tests start with a known row to select. The folder view helper finds that
// list again in the JSON, and tests read its "selected" member to see what a command did or left
// alone. The last test stands apart and runs the command as if outside a private desktop.
class UiCommand : public desktop::testing::PrivateDesktopTest
{
protected:
    UiCommand() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}

    void SetUp() override
    {
        // The base class goes first, as the steps below need its desktop and its home folder.
        PrivateDesktopTest::SetUp();
        // Inside is the one item in Shown, so its row has index 0 in the checks of the selection.
        ASSERT_TRUE(QDir(home()).mkpath(QStringLiteral("Shown/Inside")));
        ASSERT_EQ(runDesktop({QStringLiteral("finder"), QStringLiteral("open"), home() + QStringLiteral("/Shown")}).status, 0);
        // The Finder lists the folder once the window shows.
        ASSERT_TRUE(waitUntil([] { return !folderView(QStringLiteral("Finder")).isEmpty(); }));
    }

    // The Finder's folder view as `desktop ui` shows it.
    static QJsonObject folderView(const QString &app)
    {
        const ProgramRun run = runDesktop({QStringLiteral("ui"), app});
        // The function returns a value, and gtest's ASSERT macros work just in functions returning
        // void, hence EXPECT. It also counts while the set-up polls: one failing run there marks
        // the test as failed.
        EXPECT_EQ(run.status, 0) << qPrintable(run.errors);
        const QJsonArray windows = QJsonDocument::fromJson(run.output.toUtf8()).array();
        for (const QJsonValue &window : windows) {
            // An element without "rows" yields an empty array, so buttons and the like fall
            // through without a test of their role.
            for (const QJsonValue &element : window[QStringLiteral("elements")].toArray()) {
                // A row's first cell is the item's name; the list view shows more.
                for (const QJsonValue &row : element[QStringLiteral("rows")].toArray()) {
                    if (row[0] == QStringLiteral("Inside"))
                        return element.toObject();
                }
            }
        }
        // An empty object stands for "not found"; the set-up waits on this, and the tests compare
        // against it.
        return {};
    }
};

TEST_F(UiCommand, ShowsAndSelectsByTheNamesThePsListGives)
{
    // The bundle's name, its identifier and its path all name the Finder.
    const QString finderPath = QDir::cleanPath(QStringLiteral(FRESTLE_DESKTOP_PROGRAM) + QStringLiteral("/../../Applications/Finder.app"));
    // The path is worked out from the program's own: /x/bin/desktop/../../Applications/Finder.app
    // cleans to /x/Applications/Finder.app, the first ".." removing the program's name and the
    // second its directory.
    for (const QString &app : {QStringLiteral("Finder"), QStringLiteral("com.apple.finder"), finderPath})
        EXPECT_FALSE(folderView(app).isEmpty()) << qPrintable(app);

    EXPECT_EQ(runDesktop({QStringLiteral("ui"), QStringLiteral("Finder"), QStringLiteral("select"), QStringLiteral("Inside")}).status, 0);
    // Selected rows are given as indexes counted from 0.
    EXPECT_EQ(folderView(QStringLiteral("Finder"))[QStringLiteral("selected")], QJsonArray({0}));
    // With no text at all, select clears the selection and still succeeds.
    EXPECT_EQ(runDesktop({QStringLiteral("ui"), QStringLiteral("Finder"), QStringLiteral("select")}).status, 0);
    EXPECT_EQ(folderView(QStringLiteral("Finder"))[QStringLiteral("selected")], QJsonArray());
}

TEST_F(UiCommand, HelpAndErrorsSayWhatIsWrongAndChangeNothing)
{
    // Echo serves as the running application without windows in the cases below.
    ASSERT_TRUE(launch(testApplication(QStringLiteral("Echo"))));
    // A selection has to exist for the refused commands to leave alone. One case names Inside
    // together with a row that does not exist; a command that cleared the old selection before
    // looking up the names would fail the last check.
    ASSERT_EQ(runDesktop({QStringLiteral("ui"), QStringLiteral("Finder"), QStringLiteral("select"), QStringLiteral("Inside")}).status, 0);
    const struct {
        QStringList arguments;
        // The cases use 2 for a command line that is itself wrong, 1 for a well-formed one that
        // cannot be carried out here, and 0 for success.
        int status;
        const char *says; // on standard output for help, else the whole of standard error
    } cases[] = {
        {{"ui", "--help"}, 0, "Usage: desktop ui APP [click NAME | select [TEXT...]]"},
        {{"ui"}, 2, "desktop: ui: missing arguments\nTry 'desktop ui --help'.\n"},
        {{"ui", "Finder", "push", "Go"}, 2, "desktop: ui: unknown action 'push'; use click or select\nTry 'desktop ui --help'.\n"},
        {{"ui", "Finder", "click"}, 2, "desktop: ui: click needs the NAME of a button or menu item\nTry 'desktop ui --help'.\n"},
        {{"ui", "Finder", "click", "a", "b"}, 2, "desktop: ui: click takes one NAME; quote a name with spaces\nTry 'desktop ui --help'.\n"},
        {{"ui", "Nonesuch"}, 1, "desktop: ui: no application 'Nonesuch' runs on this desktop (see 'desktop ps')\n"},
        // An application without windows has an empty list of them.
        {{"ui", "Echo"}, 0, "[\n]\n"},
        {{"ui", "Echo", "click", "Go"}, 1, "desktop: ui: Echo has no windows to act on\n"},
        {{"ui", "Finder", "click", "Nope"}, 1, "desktop: ui: Finder: no button or menu item named 'Nope'\n"},
        {{"ui", "Finder", "click", "File > Nope"}, 1, "desktop: ui: Finder: no menu item named 'File > Nope'\n"},
        {{"ui", "Finder", "select", "Inside", "Elsewhere"}, 1, "desktop: ui: Finder: no row whose first cell is 'Elsewhere'\n"},
    };
    for (const auto &c : cases) {
        const ProgramRun run = runDesktop(c.arguments);
        const QString what = c.arguments.join(u' ');
        // The whole command line goes into the failure message, since all cases share these lines.
        EXPECT_EQ(run.status, c.status) << qPrintable(what) << "\n" << qPrintable(run.errors);
        if (c.status == 0) {
            // Help goes on after its usage line, so just the beginning is compared.
            EXPECT_TRUE(run.output.startsWith(QString::fromUtf8(c.says))) << qPrintable(run.output);
            // The two outputs are kept apart: success writes nothing to standard error, and a
            // refusal below writes nothing to standard output, so a script can parse what it gets.
            EXPECT_TRUE(run.errors.isEmpty()) << qPrintable(what) << "\n" << qPrintable(run.errors);
        } else {
            EXPECT_EQ(run.errors, QString::fromUtf8(c.says)) << qPrintable(what);
            EXPECT_TRUE(run.output.isEmpty()) << qPrintable(what);
        }
    }
    // The refused selection left the one there was.
    EXPECT_EQ(folderView(QStringLiteral("Finder"))[QStringLiteral("selected")], QJsonArray({0}));
}

// Scripts read every application the same way: a list of windows, empty
// for one that shows none, and a table with its rows whether it sits in a
// window or is the window.
TEST_F(UiCommand, EveryApplicationAnswersWithAListAndTablesWithRows)
{
    ASSERT_TRUE(launch(testApplication(QStringLiteral("Echo"))));
    ASSERT_TRUE(launch(QStringLiteral("com.apple.ActivityMonitor")));
    const ProgramRun ps = runDesktop({QStringLiteral("ps"), QStringLiteral("--json")});
    ASSERT_EQ(ps.status, 0) << qPrintable(ps.errors);
    const QJsonArray processes = QJsonDocument::fromJson(ps.output.toUtf8()).array();
    ASSERT_EQ(processes.size(), 3) << qPrintable(ps.output); // the Finder, Echo and Activity Monitor
    QJsonObject processTable;
    for (const QJsonValue &process : processes) {
        const QString bundle = process[QStringLiteral("bundlePath")].toString();
        // A process without a bundle path gives no name to pass to the ui command here.
        if (bundle.isEmpty())
            continue;
        const ProgramRun run = runDesktop({QStringLiteral("ui"), bundle});
        EXPECT_EQ(run.status, 0) << qPrintable(bundle) << "\n" << qPrintable(run.errors);
        EXPECT_TRUE(run.errors.isEmpty()) << qPrintable(run.errors);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.output.toUtf8(), &error);
        // Text that fails to parse gives a null document, which is no array either, so this covers
        // both malformed output and a wrong top-level value.
        EXPECT_TRUE(document.isArray()) << qPrintable(bundle) << ": " << qPrintable(run.output);
        // The list form is checked for all bundles; the search for the table concerns Activity
        // Monitor alone.
        if (!bundle.endsWith(QLatin1String("/Activity Monitor.app")))
            continue;
        for (const QJsonValue &window : document.array()) {
            for (const QJsonValue &element : window[QStringLiteral("elements")].toArray()) {
                if (element[QStringLiteral("role")] == QStringLiteral("table"))
                    processTable = element.toObject();
            }
        }
    }
    // This also catches the case where Activity Monitor was not among the processes, as the object
    // then stays empty.
    ASSERT_FALSE(processTable.isEmpty()) << "Activity Monitor shows no table";
    EXPECT_EQ(processTable[QStringLiteral("columns")],
              QJsonArray({QStringLiteral("Process Name"), QStringLiteral("PID"), QStringLiteral("Bundle Identifier"),
                          QStringLiteral("Location")}));
    QStringList names;
    // The first cell is the process name, in line with the columns checked above.
    for (const QJsonValue &row : processTable[QStringLiteral("rows")].toArray())
        names.append(row[0].toString());
    // Membership is tested, not equality, because the table may hold other processes too.
    EXPECT_TRUE(names.contains(QStringLiteral("Finder"))) << qPrintable(names.join(u','));
    EXPECT_TRUE(names.contains(QStringLiteral("Echo"))) << qPrintable(names.join(u','));
}

TEST(UiCommandOutside, SaysHowToStartADesktop)
{
    // Taking the variable out of a copy of the environment gives the same result even when the
    // tests themselves run inside a private desktop. The copy goes to the child process, so this
    // process keeps its own environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PLATFORM_PRIVATE_SESSION"));
    const ProgramRun run = runDesktop({QStringLiteral("ui"), QStringLiteral("Finder")}, environment);
    EXPECT_EQ(run.status, 1);
    // Just the beginning is fixed here; what follows it is free to change.
    EXPECT_TRUE(run.errors.startsWith(QStringLiteral("desktop: ui: not inside a private desktop"))) << qPrintable(run.errors);
}

} // namespace
