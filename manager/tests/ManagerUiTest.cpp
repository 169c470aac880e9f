// Frestle Manager as a user drives it: the built application on a private
// desktop with its Finder, read and pressed through `desktop ui`, with the
// beeps and log lines it writes on its standard error.
#include "ManagerTestSupport.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/files/Trash.h"
#include "platform/foundation/PropertyList.h"
#include "platform/processes/ProcessLookup.h"
#include "platform/testing/TestEvents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using namespace manager::testing;
using desktop::testing::testApplication;
using platform::testing::isRunning;
using Notices = QList<platform::SystemNotice>;

// Serves twice: as the application name handed to `desktop ui`, and as the title the manager's own
// window must carry.
const QString kManager = QStringLiteral("Frestle Manager");
// The preference list in which the tests plant login items before the manager starts, and which
// storedPaths() reads back after an action has changed it.
const QString kLoginDomain = QStringLiteral("loginwindow");
const QString kLoginKey = QStringLiteral("AutoLaunchedApplicationDictionary");
// The Finder's toolbar list, planted in the same way. An action that takes a copy out of the
// toolbar must leave this list changed, not just the window's column.
const QString kFinderDomain = QStringLiteral("com.apple.finder");
const QString kToolbarKey = QStringLiteral("FXToolbarItems");
// How a screen reader tells the window's two lines apart.
const QString kStatusDescription = QStringLiteral("Search status");
// Both lines are static text whose name is the very text they show, and that changes from moment
// to moment. The description stays the same, so it is what element() matches on.
const QString kFailureDescription = QStringLiteral("Why the last action failed");

// The result of one finished command. A status of -1 with empty texts means that it did not start,
// did not end in time or crashed, so a check for 0 or 1 fails on it.
struct CommandRun {
    int status = -1;
    QString output;
    QString errors;
};

// Runs the desktop program to its end and blocks meanwhile, for at most 60 seconds. A process
// still running when the function returns is killed by QProcess's destructor.
CommandRun desktopCommand(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(FRESTLE_DESKTOP_PROGRAM), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    // The exit code means something only after a normal exit, which the check above has made sure
    // of. The two streams stay apart so that a test can compare the error text exactly.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Fixture for a manager running as a process of its own. The static helpers hold no state: each
// asks the running manager anew through the desktop program, so two calls can see two different
// moments. Only the process and the read position in its error file are kept between calls.
class ManagerOnADesktop : public desktop::testing::PrivateDesktopTest
{
protected:
    // The Finder has to be running from the start, since trashing, revealing and the toolbar
    // actions all go through it.
    ManagerOnADesktop() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}

    void TearDown() override
    {
        // A test may have quit the manager itself, and then there is nothing to kill. Otherwise
        // the kill is waited for, so that the process is gone before the base class does its own
        // clean-up.
        if (m_manager.state() != QProcess::NotRunning) {
            m_manager.kill();
            m_manager.waitForFinished();
        }
        PrivateDesktopTest::TearDown();
    }

    // Paths only: nothing is created here. copy("Login") gives Disk/Login/Frestle.app under the
    // home folder, so each copy has a parent folder of its own and all bundles share one name.
    QString disk() const { return home() + QStringLiteral("/Disk"); }
    QString copy(const QString &folder) const { return disk() + QLatin1Char('/') + folder + QStringLiteral("/Frestle.app"); }

    // Starts the built Frestle Manager searching the folders and waits
    // until its search has ended.
    void startManager(const QStringList &scope)
    {
        // Starts from the test's own environment and adds the search scope to it, so that the
        // manager keeps every other setting. The folders are joined with colons, as in a PATH
        // variable.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PLATFORM_METADATA_SCOPE"), scope.join(QLatin1Char(':')));
        m_manager.setProcessEnvironment(environment);
        m_manager.setStandardOutputFile(QProcess::nullDevice());
        // Standard error goes to a file, not a pipe, so that newNotices() can read it at any time
        // while the manager runs on.
        m_manager.setStandardErrorFile(home() + QStringLiteral("/manager-errors"));
        m_manager.start(QStringLiteral(FRESTLE_MANAGER_EXECUTABLE), {});
        ASSERT_TRUE(m_manager.waitForStarted());
        // Waits first until the application is known by its bundle identifier. Without this the
        // next wait would call window() too early, and the EXPECT in there would record a failure
        // for each vain attempt.
        ASSERT_TRUE(waitUntil([] {
            return platform::firstApplicationWithBundleIdentifier(QStringLiteral("com.quillfen.frestlemanager")).has_value();
        }));
        // An empty object means that the status line is not there yet, which must not pass for a
        // finished search. After that, any text that does not begin with "Searching" ends the
        // wait, a message about a missing folder included.
        ASSERT_TRUE(waitUntil([this] {
            const QJsonObject status = element(QStringLiteral("static text"), {}, {}, kStatusDescription);
            return !status.isEmpty() && !status[QStringLiteral("name")].toString().startsWith(QStringLiteral("Searching"));
        }));
    }

    static QJsonObject window()
    {
        // Takes a fresh snapshot of the manager's windows and keeps the first. If the command
        // fails or prints no array, the result is an empty object, and the lookups built on it
        // find nothing.
        const CommandRun run = desktopCommand({QStringLiteral("ui"), kManager});
        EXPECT_EQ(run.status, 0) << qPrintable(run.errors);
        return QJsonDocument::fromJson(run.output.toUtf8()).array().first().toObject();
    }

    // The first element of the role (and name, menu and description, when given).
    static QJsonObject element(const QString &role, const QString &name = {}, const QString &menu = {},
                               const QString &description = {})
    {
        // An argument left empty matches anything, so this cannot look for an element that has no
        // name. The window object is a temporary, but toArray() returns an array of its own that
        // lives as long as the loop.
        for (const QJsonValue &element : window()[QStringLiteral("elements")].toArray()) {
            if (element[QStringLiteral("role")] == role && (name.isEmpty() || element[QStringLiteral("name")] == name)
                && (menu.isEmpty() || element[QStringLiteral("menu")] == menu)
                && (description.isEmpty() || element[QStringLiteral("description")] == description))
                return element.toObject();
        }
        return {};
    }

    static QJsonObject table() { return element(QStringLiteral("table")); }
    // Gives an empty string when the line is missing, which differs from every status that the
    // tests expect.
    static QString status()
    {
        return element(QStringLiteral("static text"), {}, {}, kStatusDescription)[QStringLiteral("name")].toString();
    }
    // The line that says why the last action failed; empty when it is not shown.
    static QString failure()
    {
        return element(QStringLiteral("static text"), {}, {}, kFailureDescription)[QStringLiteral("name")].toString();
    }

    // The table's cell of a copy in the column of that title.
    static QString cell(const QString &path, const QString &column)
    {
        // Columns and rows come from one snapshot, so the index found in the titles fits the rows.
        // For "Login Item" the index is 3, and the answer is the fourth value of the row whose
        // first value is the path.
        const QJsonObject shown = table();
        const qsizetype index = shown[QStringLiteral("columns")].toVariant().toStringList().indexOf(column);
        for (const QJsonValue &row : shown[QStringLiteral("rows")].toArray()) {
            if (row[0] == path)
                return row[index].toString();
        }
        // Neither "Yes" nor "No", so a row that has gone missing fails a comparison with either of
        // them.
        return QStringLiteral("<no row>");
    }

    // Sorted here, whatever order the table shows, so an expected list has to be written in sorted
    // order too: Login, Running, Toolbar.
    static QStringList rowPaths()
    {
        QStringList paths;
        for (const QJsonValue &row : table()[QStringLiteral("rows")].toArray())
            paths.append(row[0].toString());
        paths.sort();
        return paths;
    }

    static bool enabled(const QString &menuPath)
    {
        // Cuts a menu path at its last separator: "Frestle > Quit Copy" splits at 7 into the menu
        // "Frestle" and, from position 10, the item "Quit Copy". An item that is not found reads
        // as not enabled.
        const qsizetype split = menuPath.lastIndexOf(QStringLiteral(" > "));
        return element(QStringLiteral("menu item"), menuPath.mid(split + 3), menuPath.left(split))[QStringLiteral("enabled")].toBool();
    }

    static CommandRun ui(const QStringList &arguments) { return desktopCommand(QStringList{QStringLiteral("ui"), kManager} + arguments); }

    // Replaces the selection with the rows of these paths; an empty list leaves nothing selected.
    // The function returns void because ASSERT_EQ cannot be used in one that returns a value.
    static void select(const QStringList &paths) { ASSERT_EQ(ui(QStringList{QStringLiteral("select")} + paths).status, 0); }

    // Takes a button's name, such as "Quit Copy", or a whole menu path, such as "Frestle > Swap
    // Icon". The tests check the outcome as soon as this returns, mostly without another wait.
    static void click(const QString &name)
    {
        const CommandRun run = ui({QStringLiteral("click"), name});
        ASSERT_EQ(run.status, 0) << qPrintable(name) << ": " << qPrintable(run.errors);
    }

    // The beeps and log lines the manager wrote since the last call.
    Notices newNotices()
    {
        // The position counts bytes, so the cut is made before the text is decoded. Counting
        // characters would go wrong after the first curly quote, which takes three bytes in UTF-8.
        const QByteArray errors = fileBytes(home() + QStringLiteral("/manager-errors"));
        const QString fresh = QString::fromUtf8(errors.mid(m_errorsRead));
        m_errorsRead = errors.size();
        Notices notices;
        // A log line carries the process number, as in "Frestle Manager[123] text". The expression
        // keeps just the text, since the number differs from run to run.
        static const QRegularExpression logLine(QStringLiteral("^Frestle Manager\\[\\d+\\] (.*)$"));
        for (QString text : fresh.split(QLatin1Char('\n'))) {
            // A beep is a bare bell character with no line break, so it stands in front of
            // whatever is written next. Taking the bells off first turns "\aFrestle Manager[123]
            // text" into a beep followed by a line, in the order they were written.
            while (text.startsWith(QLatin1Char('\a'))) {
                notices.append(beep());
                text.remove(0, 1);
            }
            // Whatever else lands on standard error does not match and is passed over, so it
            // cannot upset a test that expects no notices.
            if (const QRegularExpressionMatch match = logLine.match(text); match.hasMatch())
                notices.append(line(match.captured(1)));
        }
        return notices;
    }

    static QStringList storedPaths()
    {
        QStringList paths;
        // A key that is absent, or holds something other than an array, gives an empty list. Each
        // entry must be a dictionary, and one without a path adds an empty string, so that it
        // still shows up in a comparison.
        const platform::PlistRef list = storedList(kLoginDomain, kLoginKey);
        const auto array = list ? list->asArray() : nullptr;
        for (const platform::PlistRef &entry : array ? array->items() : std::vector<platform::PlistRef>())
            paths.append(entry->asDictionary()->stringForKey(QStringLiteral("Path")).value_or(QString()));
        return paths;
    }

    QProcess m_manager;
    // How many bytes of the error file earlier calls of newNotices() have consumed. It belongs to
    // the single manager run of a test.
    qsizetype m_errorsRead = 0;
};

// Three copies each have one trait: a login item, a toolbar item and a running process. Every
// selection-dependent action therefore has a case in which it is enabled and one in which it is
// not.
TEST_F(ManagerOnADesktop, TheWindowOffersEveryActionAndOnlyWhatTheSelectionAllows)
{
    const QString login = copy(QStringLiteral("Login"));
    const QString toolbar = copy(QStringLiteral("Toolbar"));
    const QString running = copy(QStringLiteral("Running"));
    makeFrestle(login);
    makeFrestle(toolbar);
    // This copy needs a program that can really be launched, so it gets the test application's.
    // The other two are just bundles to be listed.
    makeRunnableFrestle(running, testApplication(QStringLiteral("Test Finder")) + QStringLiteral("/Contents/MacOS/StandIn"));
    ASSERT_TRUE(launch(running));
    // The lists are stored and the copy is launched before the manager starts, so that its first
    // search already shows all three traits.
    storeList(kLoginDomain, kLoginKey, arrayOf({loginItem(login)}));
    storeList(kFinderDomain, kToolbarKey, arrayOf({toolbarItem(0, toolbar)}));
    startManager({disk()});

    const QJsonObject shown = window();
    EXPECT_EQ(shown[QStringLiteral("title")], kManager);
    EXPECT_EQ(status(), QStringLiteral("3 copies"));
    EXPECT_EQ(table()[QStringLiteral("columns")].toVariant().toStringList(),
              QStringList({"Path", "Exists", "Running", "Login Item", "In Toolbar", "Version"}));
    EXPECT_EQ(rowPaths(), QStringList({login, running, toolbar}));

    // Every action of the window, where a user looks for it.
    const QStringList menuItems = {
        "File > Scan", "File > Stop", "File > Quit Frestle Manager", "Frestle > Make Login Item",
        "Frestle > Remove from Login Items", "Frestle > Remove from Finder Toolbar", "Frestle > Quit Copy",
        "Frestle > Reveal in Finder", "Frestle > Swap Icon", "Frestle > Move to Trash", "Frestle > Delete Immediately",
        "Finder > Quit and Relaunch Finder", "System > Open Activity Monitor", "System > Show Accounts",
        "System > Log Out", "Help > About Frestle Manager",
    };
    // Each path is split into menu and item, and both have to match: "File > Scan" looks for
    // "Scan" in the menu "File". An item that has moved to another menu fails here, even if its
    // name is unchanged.
    for (const QString &item : menuItems) {
        const qsizetype split = item.indexOf(QStringLiteral(" > "));
        EXPECT_FALSE(element(QStringLiteral("menu item"), item.mid(split + 3), item.left(split)).isEmpty()) << qPrintable(item);
    }
    // No menu takes the name of the clipboard's Copy.
    EXPECT_TRUE(element(QStringLiteral("menu"), QStringLiteral("Copy")).isEmpty());
    // Nothing failed: the window says nothing of a failure.
    EXPECT_EQ(failure(), QString());
    // Goes through everything in the snapshot taken above. An element without a name would be
    // silent in a screen reader; the menu bar alone is let off.
    for (const QJsonValue &element : shown[QStringLiteral("elements")].toArray()) {
        if (element[QStringLiteral("role")] != QStringLiteral("menu bar")) {
            EXPECT_FALSE(element[QStringLiteral("name")].toString().isEmpty()) << qPrintable(element[QStringLiteral("role")].toString());
        }
    }

    // What each selection lets act.
    const QStringList copyActions = {
        "Frestle > Make Login Item", "Frestle > Remove from Login Items", "Frestle > Remove from Finder Toolbar",
        "Frestle > Quit Copy", "Frestle > Swap Icon", "Frestle > Delete Immediately", "Frestle > Reveal in Finder",
        "Frestle > Move to Trash",
    };
    // Each case lists what must be enabled, and every other entry of copyActions must then be
    // disabled. With two copies selected, that leaves one enabled action and seven disabled ones.
    const struct {
        const char *name;
        QStringList selection;
        QStringList enabled;
    } cases[] = {
        {"nothing", {}, {}},
        {"the login item", {login}, {"Frestle > Remove from Login Items", "Frestle > Swap Icon",
                                     "Frestle > Delete Immediately", "Frestle > Reveal in Finder", "Frestle > Move to Trash"}},
        {"the toolbar item", {toolbar}, {"Frestle > Make Login Item", "Frestle > Remove from Finder Toolbar", "Frestle > Swap Icon",
                                         "Frestle > Delete Immediately", "Frestle > Reveal in Finder", "Frestle > Move to Trash"}},
        {"the running copy", {running}, {"Frestle > Make Login Item", "Frestle > Quit Copy", "Frestle > Swap Icon",
                                         "Frestle > Delete Immediately", "Frestle > Reveal in Finder", "Frestle > Move to Trash"}},
        {"two copies", {login, toolbar}, {"Frestle > Reveal in Finder"}},
    };
    for (const auto &c : cases) {
        select(c.selection);
        // Makes sure that the selection took effect, since the menu checks below would otherwise
        // judge some other selection.
        EXPECT_EQ(table()[QStringLiteral("selected")].toArray().size(), c.selection.size()) << c.name;
        for (const QString &action : copyActions)
            EXPECT_EQ(enabled(action), c.enabled.contains(action)) << c.name << ": " << qPrintable(action);
        // These two act on the system and not on a copy, so they stay enabled even with nothing
        // selected.
        EXPECT_TRUE(enabled(QStringLiteral("Finder > Quit and Relaunch Finder"))) << c.name;
        EXPECT_TRUE(enabled(QStringLiteral("System > Log Out"))) << c.name;
    }

    // A disabled control cannot be pressed, and says so.
    const CommandRun refused = ui({QStringLiteral("click"), QStringLiteral("Frestle > Quit Copy")});
    // The last case left two copies selected, which disables Quit Copy. The command is run through
    // ui() because click() would assert a status of 0.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, QStringLiteral("desktop: ui: Frestle Manager: 'Frestle > Quit Copy' is disabled\n"));
    // The refusal comes from the desktop program. The manager itself neither beeps nor logs, for
    // this press or for anything before it.
    EXPECT_EQ(newNotices(), Notices());
}

// One manager goes through the actions in sequence, and later steps build on earlier ones: a
// selection is kept over several clicks, and the copy deleted at the end is the one whose icon was
// swapped.
TEST_F(ManagerOnADesktop, EachActionWorksFromTheWindow)
{
    const QString first = copy(QStringLiteral("First"));
    const QString second = copy(QStringLiteral("Second"));
    const QString running = copy(QStringLiteral("Running"));
    makeFrestle(first);
    makeFrestle(second);
    makeRunnableFrestle(running, testApplication(QStringLiteral("Test Finder")) + QStringLiteral("/Contents/MacOS/StandIn"));
    const auto process = launch(running);
    ASSERT_TRUE(process);
    const QString info = first + QStringLiteral("/Contents/Info.plist");
    // Read as mutable because the icon name is set in the very object that was read. The file is
    // then written as binary, so that a swap which changed the format would be noticed.
    auto read = platform::readPropertyListFile(info, {platform::PlistMutability::Mutable, {}});
    ASSERT_TRUE(read);
    read.value->asDictionary()->set(QStringLiteral("CFBundleIconFile"), platform::PlistValue::fromString(QStringLiteral("frestle1")));
    ASSERT_TRUE(platform::writePropertyListFile(*read.value, platform::PlistFormat::Binary, info));
    // The entry for another application has to come through both login item actions untouched, at
    // its place in front.
    storeList(kLoginDomain, kLoginKey, arrayOf({loginItem(QStringLiteral("/Applications/Mail.app")), loginItem(first)}));
    // Here the toolbar entry holds a file URL, where the test above stores a plain path. Both
    // forms must be recognised as the copy.
    storeList(kFinderDomain, kToolbarKey, arrayOf({toolbarItem(15, QStringLiteral("file://") + second)}));
    startManager({disk()});
    // Remembers the Finder process of this moment. Once the Finder has been relaunched, a lookup
    // by bundle identifier would find the new one and could not show that the old one had ended.
    const ProcessSerialNumber finder = finderPSN();

    // The login item moves to the selected copy, and the selection stays
    // on it although its row changed.
    select({second});
    click(QStringLiteral("Make Login Item"));
    // The entry of the first copy is gone and the second copy's stands in the list, its home
    // folder shortened to "~".
    EXPECT_EQ(storedPaths(), QStringList({QStringLiteral("/Applications/Mail.app"), QStringLiteral("~/Disk/Second/Frestle.app")}));
    EXPECT_EQ(cell(second, QStringLiteral("Login Item")), QStringLiteral("Yes"));
    EXPECT_EQ(cell(first, QStringLiteral("Login Item")), QStringLiteral("No"));
    // The following clicks rely on this: they act on the second copy without selecting it again.
    EXPECT_EQ(table()[QStringLiteral("selected")].toArray().size(), 1);
    click(QStringLiteral("Frestle > Remove from Login Items"));
    EXPECT_EQ(storedPaths(), QStringList({QStringLiteral("/Applications/Mail.app")}));
    EXPECT_EQ(cell(second, QStringLiteral("Login Item")), QStringLiteral("No"));

    // Out of the toolbar, and the Finder starts again to show it.
    click(QStringLiteral("Frestle > Remove from Finder Toolbar"));
    EXPECT_EQ(cell(second, QStringLiteral("In Toolbar")), QStringLiteral("No"));
    // The list itself has to remain, with no entries in it; the pointer is used without a check.
    EXPECT_EQ(storedList(kFinderDomain, kToolbarKey)->asArray()->count(), 0);
    EXPECT_FALSE(isRunning(finder));
    // The new Finder comes up in its own time, so it has to be waited for. The icon swap further
    // down needs one to reveal the copy in.
    EXPECT_TRUE(waitUntil([] { return platform::firstApplicationWithBundleIdentifier(QStringLiteral("com.apple.finder")).has_value(); }));

    select({running});
    click(QStringLiteral("Quit Copy"));
    EXPECT_FALSE(isRunning(*process));
    EXPECT_EQ(cell(running, QStringLiteral("Running")), QStringLiteral("No"));

    // The swap is done, the copy left in place and revealed in the Finder.
    select({first});
    click(QStringLiteral("Frestle > Swap Icon"));
    const auto swapped = platform::readPropertyListFile(info);
    ASSERT_TRUE(swapped);
    // The format is still binary and the icon has gone from the planted frestle1 to frestle2.
    EXPECT_EQ(swapped.format, platform::PlistFormat::Binary);
    EXPECT_EQ(swapped.value->asDictionary()->stringForKey(QStringLiteral("CFBundleIconFile")), QStringLiteral("frestle2"));
    EXPECT_EQ(newNotices(), Notices());

    // The first copy is still selected from the swap. Two copies remain, and both the rows and the
    // count must say so.
    click(QStringLiteral("Frestle > Delete Immediately"));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(rowPaths(), QStringList({running, second}));
    EXPECT_EQ(status(), QStringLiteral("2 copies"));
    EXPECT_EQ(newNotices(), Notices());
}

// The Trash through the Finder's script, with a path a script could
// misread: the copy lands in the Trash, its info file restores it exactly,
// and its one row follows it.
TEST_F(ManagerOnADesktop, ACopyMovedToTheTrashLandsThereRestorablyAndItsRowFollowsIt)
{
    // Quotes, a backslash and a line break are what a script's string literal would trip over.
    // They sit in the parent folder's name, so the item in the Trash is still called plain
    // Frestle.app.
    const QString hostile = copy(QStringLiteral("Say \"hi\" back\\slash\nnext line"));
    makeFrestle(hostile);
    startManager({disk()});
    // Shows that the path survives the search and the printed output unchanged, before anything is
    // done with it.
    ASSERT_EQ(rowPaths(), QStringList({hostile}));

    select({hostile});
    click(QStringLiteral("Frestle > Move to Trash"));
    const QString trashed = platform::homeTrashFolder() + QStringLiteral("/files/Frestle.app");
    EXPECT_FALSE(QFileInfo::exists(hostile));
    EXPECT_TRUE(QFileInfo(trashed).isDir());
    EXPECT_EQ(rowPaths(), QStringList({trashed}));
    EXPECT_EQ(status(), QStringLiteral("1 copy"));
    EXPECT_EQ(newNotices(), Notices());

    QString error;
    // The record beside the trashed item must hold the original path to the letter, line break
    // included, or putting the item back would miss its place.
    const std::optional<platform::TrashInfo> info = platform::trashInfoOfItem(trashed, &error);
    ASSERT_TRUE(info) << qPrintable(error);
    EXPECT_EQ(info->originalPath, hostile);
    EXPECT_EQ(platform::putBackFromTrash(trashed).path, hostile);
    EXPECT_TRUE(QFileInfo(hostile + QStringLiteral("/Contents/Info.plist")).isFile());
}

// A copy in the Trash is never trashed again (its record would be lost):
// the window does not offer it and the Finder refuses it. Deleting it
// removes its record with it, as freedesktop tools see.
TEST_F(ManagerOnADesktop, ACopyInTheTrashIsNotTrashedAgainAndItsDeletionTakesItsRecord)
{
    const QString original = copy(QStringLiteral("Twice"));
    makeFrestle(original);
    startManager({disk()});
    select({original});
    click(QStringLiteral("Frestle > Move to Trash"));
    const QString trashed = platform::homeTrashFolder() + QStringLiteral("/files/Frestle.app");
    const QString records = platform::homeTrashFolder() + QStringLiteral("/info");
    ASSERT_EQ(rowPaths(), QStringList({trashed}));

    // The row now bears the path in the Trash, so the copy is selected by that one. Deleting stays
    // possible while trashing is not.
    select({trashed});
    EXPECT_FALSE(enabled(QStringLiteral("Frestle > Move to Trash")));
    EXPECT_TRUE(enabled(QStringLiteral("Frestle > Delete Immediately")));
    // Asks the Finder directly, past the window's disabled menu item, to show that the refusal
    // does not depend on the window alone.
    const CommandRun finder = desktopCommand({QStringLiteral("osascript"), QStringLiteral("-e"),
                                              QStringLiteral("tell application \"Finder\" to delete POSIX file \"%1\"").arg(trashed)});
    EXPECT_NE(finder.status, 0) << qPrintable(finder.output);
    // Exactly the one record from the first move: the refused attempt has neither replaced the
    // copy nor added a second record.
    EXPECT_EQ(QDir(records).entryList(QDir::Files), QStringList{QStringLiteral("Frestle.app.trashinfo")});
    EXPECT_TRUE(QFileInfo(trashed).isDir());

    click(QStringLiteral("Frestle > Delete Immediately"));
    EXPECT_FALSE(QFileInfo::exists(trashed));
    EXPECT_EQ(QDir(records).entryList(QDir::Files), QStringList());
    EXPECT_EQ(rowPaths(), QStringList());
    EXPECT_EQ(newNotices(), Notices());
    // This outside check runs only where the trash-list tool is installed. It prints original
    // paths, so a leftover record would show the folder name "Twice".
    const QString trashList = QStandardPaths::findExecutable(QStringLiteral("trash-list"));
    if (!trashList.isEmpty()) {
        QProcess list;
        list.start(trashList, {});
        ASSERT_TRUE(list.waitForFinished(30000));
        EXPECT_FALSE(list.readAllStandardOutput().contains("Twice")) << "a record outlived its copy";
    }
}

// The Accounts pane through System Preferences' script, as a user asks for it.
TEST_F(ManagerOnADesktop, ShowAccountsOpensTheAccountsPane)
{
    // No copy is made, as the action needs none and is pressed with nothing selected.
    startManager({disk()});
    click(QStringLiteral("System > Show Accounts"));
    // Asks System Preferences itself which pane it shows, since the manager's window says nothing
    // of it.
    const CommandRun pane = desktopCommand(
        {QStringLiteral("osascript"), QStringLiteral("-e"), QStringLiteral("tell application \"System Preferences\" to get current pane")});
    EXPECT_EQ(pane.status, 0) << qPrintable(pane.errors);
    EXPECT_TRUE(pane.output.contains(QStringLiteral("\"Accounts\""))) << qPrintable(pane.output);
    EXPECT_EQ(newNotices(), Notices());
}

TEST_F(ManagerOnADesktop, TheStatusCountsCopiesAndSaysWhenTheSearchFolderIsMissing)
{
    makeFrestle(copy(QStringLiteral("One")));
    // This folder is never created. The copy found in the other folder is still counted, and the
    // status adds the missing one after a semicolon.
    const QString missing = home() + QStringLiteral("/Nowhere");
    startManager({disk(), missing});
    EXPECT_EQ(status(), QStringLiteral("1 copy; the search folder %1 does not exist").arg(missing));
    click(QStringLiteral("File > Quit Frestle Manager"));
    // Quitting from the menu must end the process by itself and with code 0. TearDown() then finds
    // nothing left to kill.
    EXPECT_TRUE(m_manager.waitForFinished(10000));
    EXPECT_EQ(m_manager.exitCode(), 0);
}

TEST_F(ManagerOnADesktop, NothingFoundInAMissingFolderIsNotZeroCopies)
{
    const QString missing = home() + QStringLiteral("/Nowhere");
    startManager({missing});
    // With no folder searched, a count of 0 would claim more than is known, so the message stands
    // alone as a sentence.
    EXPECT_EQ(status(), QStringLiteral("The search folder %1 does not exist").arg(missing));
    EXPECT_EQ(table()[QStringLiteral("rows")].toArray().size(), 0);
}

// A user without a terminal learns why an action failed from the window,
// in the Finder's own words where it gave them; the line goes at the next
// action. The beep and the log line stay as they were.
TEST_F(ManagerOnADesktop, AFailureIsSaidInTheWindowWithItsReasonUntilTheNextAction)
{
    const QString kept = copy(QStringLiteral("Kept"));
    const QString vanished = copy(QStringLiteral("Vanished"));
    makeFrestle(kept);
    makeFrestle(vanished);
    // A Trash whose files folder is a file: the Finder cannot move anything there.
    const QString trash = platform::homeTrashFolder();
    // The Trash folder is real, but an empty ordinary file takes the place of its files folder.
    // That makes the move fail in the Finder and not in the manager.
    ASSERT_TRUE(QDir().mkpath(trash));
    QFile blocker(trash + QStringLiteral("/files"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    startManager({disk()});

    // The window and the log need not agree: for the Finder's refusal the window adds the reason
    // and the log line stays short, while for the vanished copy both carry the same text.
    const struct {
        const char *name;
        QString selected;
        QString action;
        QString said;
        Notices notices;
    } cases[] = {
        {"the Finder refuses", kept, QStringLiteral("Frestle > Move to Trash"),
         QStringLiteral("Could not move to trash. Can’t move \"Frestle.app\" to the Trash: there is no Trash for "
                        "\"Frestle.app\" on its volume: cannot open the Trash folder files: Not a directory."),
         {beep(), line(QStringLiteral("Could not move to trash."))}},
        {"the copy went away", vanished, QStringLiteral("Frestle > Delete Immediately"),
         QStringLiteral("Could not remove “%1”: No such file or directory.").arg(vanished),
         {beep(), line(QStringLiteral("Could not remove “%1”: No such file or directory.").arg(vanished))}},
    };
    for (const auto &c : cases) {
        select({c.selected});
        // Removed only after it has been selected, because the row must still be there to select.
        // The whole parent folder goes, and the manager learns of it when it tries to delete the
        // copy.
        if (c.selected == vanished)
            ASSERT_TRUE(QDir(QFileInfo(vanished).path()).removeRecursively());
        click(c.action);
        EXPECT_EQ(failure(), c.said) << c.name;
        // The copy that could not be trashed must still be in place, after its own failure and
        // after the other one.
        EXPECT_TRUE(QFileInfo::exists(kept)) << c.name;
        EXPECT_EQ(newNotices(), c.notices) << c.name;
    }

    // The next action, which succeeds, clears it.
    click(QStringLiteral("File > Scan"));
    // The failure line is gone after a successful scan, and the scan itself adds no notice.
    EXPECT_EQ(failure(), QString());
    EXPECT_EQ(newNotices(), Notices());
}

// Help > About tells the version in a window of its own that leaves the
// manager's window usable.
TEST_F(ManagerOnADesktop, AboutTellsTheVersion)
{
    // The folder is created but left empty, so the last check can expect "0 copies" and not a
    // message about a missing folder.
    ASSERT_TRUE(QDir().mkpath(disk()));
    startManager({disk()});
    click(QStringLiteral("Help > About Frestle Manager"));
    const CommandRun run = desktopCommand({QStringLiteral("ui"), kManager});
    ASSERT_EQ(run.status, 0) << qPrintable(run.errors);
    QJsonObject about;
    // window() returns just the first window, so the whole list is read here and searched for the
    // About window by its title.
    for (const QJsonValue &shown : QJsonDocument::fromJson(run.output.toUtf8()).array()) {
        if (shown[QStringLiteral("title")] == QStringLiteral("About Frestle Manager"))
            about = shown.toObject();
    }
    ASSERT_FALSE(about.isEmpty()) << qPrintable(run.output);
    QStringList texts;
    for (const QJsonValue &element : about[QStringLiteral("elements")].toArray())
        texts.append(element[QStringLiteral("name")].toString());
    // The version is joined to the text at compile time, so the macro has to be a string literal.
    // On a mismatch all names are printed.
    EXPECT_TRUE(texts.contains(QStringLiteral("Frestle Manager\nVersion " FRESTLE_VERSION))) << qPrintable(texts.join(QLatin1Char('|')));
    click(QStringLiteral("OK"));
    // With the About window closed, the first window listed is the manager's own again, and its
    // status can still be read.
    EXPECT_EQ(window()[QStringLiteral("title")], kManager);
    EXPECT_EQ(status(), QStringLiteral("0 copies"));
}

} // namespace
