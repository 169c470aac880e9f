// The `desktop finder` and `desktop screenshot` commands against a running
// Finder, and the Finder's toolbar.
#include "DesktopProgram.h"

#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/appkit/WindowPlacement.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListValue.h"
#include "platform/processes/Processes.h"
#include "platform/testing/TestEvents.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

using desktop::testing::testApplication;

const QString kEchoIdentifier = QStringLiteral("org.frestle.test.echo");

class FinderCommands : public desktop::testing::PrivateDesktopTest
{
protected:
    FinderCommands() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}

    // An answer that is no JSON array comes back empty, so callers notice it as a wrong size or a
    // missing entry.
    static QJsonArray jsonOf(const QStringList &arguments)
    {
        const ProgramRun run = runDesktop(arguments);
        EXPECT_EQ(run.status, 0) << qPrintable(arguments.join(u' '));
        return QJsonDocument::fromJson(run.output.toUtf8()).array();
    }

    static int finder(const QStringList &arguments)
    {
        return runDesktop(QStringList{QStringLiteral("finder")} + arguments).status;
    }

    // Goes through all processes and keeps those whose identifier matches exactly. One that gives
    // no information, for instance because it has just ended, is passed over.
    static QList<ProcessSerialNumber> running(const QString &bundleIdentifier)
    {
        QList<ProcessSerialNumber> found;
        for (const ProcessSerialNumber &psn : platform::testing::processWalk()) {
            const auto information = ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
            if (information && information->value(kCFBundleIdentifierKey).toString() == bundleIdentifier)
                found.append(psn);
        }
        return found;
    }
};

TEST_F(FinderCommands, OpenMakesAFrontWindowAndWindowsListsThemFrontToBack)
{
    // The names mix both kinds of quotes, spaces and letters beyond ASCII, so a path that is
    // quoted or encoded wrongly on its way to the Finder and back would show up in the targets.
    const QString first = home() + QStringLiteral("/Mappe mit \"Anführung\" und 'Leer zeichen'");
    const QString second = home() + QStringLiteral("/Ordner ÅÉÎ");
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
    ASSERT_EQ(finder({QStringLiteral("open"), first}), 0);
    ASSERT_EQ(finder({QStringLiteral("open"), second}), 0);
    // No window is named, so this changes the front one, which is the window opened last. The
    // bounds go top, left, bottom, right: 100,200,500,800 is 600 wide and 400 high.
    ASSERT_EQ(finder({QStringLiteral("set"), QStringLiteral("--view"), QStringLiteral("clvw"), QStringLiteral("--toolbar"),
                      QStringLiteral("no"), QStringLiteral("--sidebar"), QStringLiteral("203"), QStringLiteral("--bounds"),
                      QStringLiteral("100,200,500,800")}),
              0);

    const QJsonArray windows = jsonOf({QStringLiteral("finder"), QStringLiteral("windows")});
    ASSERT_EQ(windows.size(), 2);
    const QJsonObject front = windows[0].toObject();
    EXPECT_EQ(front[QStringLiteral("index")].toInt(), 1);
    // The Finder's answer is compared with the canonical path, since the home may lie behind a
    // symbolic link.
    EXPECT_EQ(front[QStringLiteral("target")].toString(), QFileInfo(second).canonicalFilePath());
    EXPECT_EQ(front[QStringLiteral("view")].toString(), QStringLiteral("column"));
    // The default handed to toBool is the opposite of what is expected, here and for the other
    // window, so a missing value fails the check.
    EXPECT_EQ(front[QStringLiteral("toolbarVisible")].toBool(true), false);
    EXPECT_EQ(front[QStringLiteral("sidebarWidth")].toInt(), 203);
    EXPECT_EQ(front[QStringLiteral("bounds")].toArray(), (QJsonArray{100, 200, 500, 800}));
    // The window behind still has icon view and a visible toolbar, which shows that the set
    // command left it alone.
    const QJsonObject back = windows[1].toObject();
    EXPECT_EQ(back[QStringLiteral("index")].toInt(), 2);
    EXPECT_EQ(back[QStringLiteral("target")].toString(), QFileInfo(first).canonicalFilePath());
    EXPECT_EQ(back[QStringLiteral("view")].toString(), QStringLiteral("icon"));
    EXPECT_EQ(back[QStringLiteral("toolbarVisible")].toBool(false), true);
}

// One set of view names: set takes a name or a code, windows prints the
// name, and what windows prints set takes back.
TEST_F(FinderCommands, ViewsGoByOneSetOfNames)
{
    ASSERT_EQ(finder({QStringLiteral("open"), home()}), 0);
    // Each case prints another name than the case before, and the first differs from the icon view
    // of a new window, so a set that did nothing would be noticed. "icon" and "FLOW" are four
    // characters long like the codes, yet must be taken as names, in either case of letters.
    const struct {
        const char *given;
        const char *printed;
    } cases[] = {
        {"lsvw", "list"}, {"icon", "icon"}, {"clvw", "column"}, {"FLOW", "flow"}, {"icnv", "icon"}, {"column", "column"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(finder({QStringLiteral("set"), QStringLiteral("--view"), QString::fromUtf8(c.given)}), 0) << c.given;
        const QString printed = jsonOf({QStringLiteral("finder"), QStringLiteral("windows")})[0][QStringLiteral("view")].toString();
        EXPECT_EQ(printed, QString::fromUtf8(c.printed)) << c.given;
        // Feeds the printed name back in, so a name that windows prints but set does not know
        // would fail here.
        EXPECT_EQ(finder({QStringLiteral("set"), QStringLiteral("--view"), printed}), 0) << qPrintable(printed);
    }
}

TEST_F(FinderCommands, ToolbarAddWritesThePreferenceEntryAndSurvivesARelaunch)
{
    const QString echo = testApplication(QStringLiteral("Echo"));
    ASSERT_EQ(finder({QStringLiteral("toolbar"), QStringLiteral("add"), echo}), 0);

    // The file is read as soon as the command has returned, without polling, so the entry has to
    // be on disk by then.
    const auto read = platform::readPropertyListFile(home() + QStringLiteral("/Library/Preferences/com.apple.finder.plist"));
    ASSERT_TRUE(read.value) << qPrintable(read.error);
    const auto items = read.value->asDictionary()->arrayForKey(QStringLiteral("FXToolbarItems"));
    ASSERT_TRUE(items);
    ASSERT_GE(items->count(), 2) << "the default toolbar and the new item";
    // The new item is looked for at the end of the list, behind the default ones. The count
    // checked above keeps the index valid.
    const auto fileData = items->at(items->count() - 1)->asDictionary()->dictionaryForKey(QStringLiteral("file-data"));
    ASSERT_TRUE(fileData);
    EXPECT_EQ(fileData->integerForKey(QStringLiteral("_CFURLStringType")), 15);
    const std::optional<QString> url = fileData->stringForKey(QStringLiteral("_CFURLString"));
    ASSERT_TRUE(url);
    // The entry holds a URL, so it is turned back into a path before comparing; escaped characters
    // then make no difference.
    EXPECT_EQ(QUrl(*url).toLocalFile(), echo);

    // contains compares whole objects, so the listed item must have exactly these two keys with
    // these values.
    const QJsonObject echoItem{{QStringLiteral("name"), QStringLiteral("Echo")}, {QStringLiteral("path"), echo}};
    EXPECT_TRUE(jsonOf({QStringLiteral("finder"), QStringLiteral("toolbar"), QStringLiteral("list")}).contains(echoItem));

    // A relaunched Finder reads its toolbar again.
    AppleEvent reply;
    ASSERT_EQ(AESendMessage(platform::eventTo(finderPSN(), kCoreEventClass, kAEQuitApplication), reply,
                            kAEWaitReply, kAEDefaultTimeout),
              noErr);
    // The old Finder has to be gone before a new one starts. Otherwise the second listing could
    // come from the old one, which still has the item in memory, and would prove nothing about
    // reading it again.
    ASSERT_TRUE(waitUntil([&] { return !platform::testing::isRunning(finderPSN()); }));
    ASSERT_TRUE(startFinder());
    EXPECT_TRUE(jsonOf({QStringLiteral("finder"), QStringLiteral("toolbar"), QStringLiteral("list")}).contains(echoItem));
}

TEST_F(FinderCommands, ClickLaunchesTheApplicationAsTheFindersChildAndThenReopensIt)
{
    const QString echo = testApplication(QStringLiteral("Echo"));
    ASSERT_EQ(finder({QStringLiteral("open"), home()}), 0);
    ASSERT_EQ(finder({QStringLiteral("toolbar"), QStringLiteral("add"), echo}), 0);
    // An item that is not in the toolbar gives status 1, which sets it apart from a click that
    // worked.
    EXPECT_EQ(finder({QStringLiteral("click"), QStringLiteral("No Such Item")}), 1);

    ASSERT_EQ(finder({QStringLiteral("click"), QStringLiteral("Echo")}), 0);
    // The end of the click is not taken to mean that Echo is already listed, so the test polls
    // until it appears. Only then is first() allowed, as the list must not be empty.
    ASSERT_TRUE(waitUntil([] { return !running(kEchoIdentifier).isEmpty(); }));
    const ProcessSerialNumber echoPSN = running(kEchoIdentifier).first();
    const auto information = ProcessInformationCopyDictionary(&echoPSN, kProcessDictionaryIncludeAllInformationMask);
    ASSERT_TRUE(information);
    // The parent is packed into one 64-bit number, with the high part in the upper 32 bits.
    // 0x0000000100000005 would give the pair {1, 5}; the plain cast to quint32 drops the upper
    // half.
    const quint64 parent = information->value(kProcessParentPSNKey).toULongLong();
    EXPECT_EQ((ProcessSerialNumber{quint32(parent >> 32), quint32(parent)}), finderPSN());

    // Asks this one Echo, by its serial number, how many reopens it has counted. A second copy
    // started by mistake would not add to the number.
    auto reopens = [&] {
        AppleEvent reply;
        AESendMessage(platform::eventTo(echoPSN, fourCharCode("test"), fourCharCode("reop")), reply, kAEWaitReply,
                      kAEDefaultTimeout);
        return platform::testing::directLong(reply);
    };
    // The click that launched Echo must not count as a reopen, so the count starts from 0.
    EXPECT_EQ(reopens(), 0);
    ASSERT_EQ(finder({QStringLiteral("click"), QStringLiteral("Echo")}), 0);
    // The click returns without waiting for Echo to handle the reopen, so the count is polled
    // until it reaches 1.
    EXPECT_TRUE(waitUntil([&] { return reopens() == 1; }));
    // Still one process: the second click reached the running Echo and did not launch another.
    EXPECT_EQ(running(kEchoIdentifier).size(), 1);
}

TEST_F(FinderCommands, AReopenNeverWaitsForTheApplication)
{
    const QString echo = testApplication(QStringLiteral("Echo"));
    ASSERT_EQ(finder({QStringLiteral("open"), home()}), 0);
    ASSERT_EQ(finder({QStringLiteral("toolbar"), QStringLiteral("add"), echo}), 0);
    ASSERT_EQ(finder({QStringLiteral("click"), QStringLiteral("Echo")}), 0);
    ASSERT_TRUE(waitUntil([] { return !running(kEchoIdentifier).isEmpty(); }));
    const ProcessSerialNumber echoPSN = running(kEchoIdentifier).first();
    pid_t pid = 0;
    // Signals go by pid, while the process list gives serial numbers, so the one is looked up from
    // the other.
    ASSERT_EQ(GetProcessPID(&echoPSN, &pid), noErr);

    // An application that cannot answer (as one busy sending to the Finder)
    // neither holds up the click nor the Finder's answers after it.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // These two checks are EXPECTs on purpose: a failing ASSERT would return before the SIGCONT
    // below and leave Echo stopped.
    EXPECT_EQ(finder({QStringLiteral("click"), QStringLiteral("Echo")}), 0);
    // One window listed means that the Finder still answers while Echo is stopped; a failed or
    // missing answer would give an empty array.
    EXPECT_EQ(jsonOf({QStringLiteral("finder"), QStringLiteral("windows")}).size(), 1);
    ::kill(pid, SIGCONT);
}

TEST(DesktopScreens, RunRefusesAConfigurationTheScreensCannotTake)
{
    // A lone number, a width of zero, and two sizes in one list. The status 2 must come from the
    // refusal, as the command itself, true, would give 0.
    for (const QString &bad : {QStringLiteral("1440"), QStringLiteral("0x900"), QStringLiteral("1440x900,800x600")})
        EXPECT_EQ(runDesktop({QStringLiteral("run"), QStringLiteral("--screens"), bad, QStringLiteral("--"), QStringLiteral("true")})
                      .status,
                  2)
            << qPrintable(bad);
    // The accepted value is passed on to the command's environment unchanged, where the shell
    // prints it.
    const ProgramRun run = runDesktop({QStringLiteral("run"), QStringLiteral("--screens"), QStringLiteral("1440x900"),
                                       QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                                       QStringLiteral("echo \"$PLATFORM_SCREENS\"")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.trimmed(), QStringLiteral("1440x900"));
}

TEST(DesktopScreenshot, ComposesTheWindowsOnTheConfiguredScreens)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The script's arguments follow it as $0, $1 and $2: the program, the folder to open and this
    // file. Its steps are joined by &&, so a status of 0 means that all three worked.
    const QString file = folder.filePath(QStringLiteral("shot.png"));
    // A window whose bounds fill 200..800 across and 100..500 down.
    const ProgramRun run = runDesktop(
        {QStringLiteral("run"), QStringLiteral("--screens"), QStringLiteral("1024x768"), QStringLiteral("--"), QStringLiteral("sh"),
         QStringLiteral("-c"),
         QStringLiteral("\"$0\" finder open \"$1\" && \"$0\" finder set --bounds 100,200,500,800 && \"$0\" screenshot \"$2\""),
         QStringLiteral(FRESTLE_DESKTOP_PROGRAM), folder.path(), file});
    ASSERT_EQ(run.status, 0);
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1024, 768));
    // This point lies right of 800 and below 500, so outside the window. The next check at another
    // outside point makes sure the background has one colour, on which the comparisons below rest.
    const QRgb background = shot.pixel(950, 700);
    EXPECT_EQ(shot.pixel(1000, 600), background);
    // The window shows something other than the desktop behind it.
    int differing = 0;
    // The grid starts 10 points inside the window: 19 rows (110 to 470) of 29 columns (210 to 770)
    // make 551 points. More than 500 of them must differ, so a mere frame or a half-drawn window
    // would not do.
    for (int y = 110; y < 490; y += 20) {
        for (int x = 210; x < 790; x += 20)
            differing += shot.pixel(x, y) != background;
    }
    EXPECT_GT(differing, 500);
    // Right of the window and above it, so the difference cannot come from the window itself.
    EXPECT_NE(shot.pixel(900, 10), background) << "the menu bar";
}

TEST(DesktopScreenshot, ALongTitleIsShortenedWithinItsWindow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // 200 letters stay below the usual limit of 255 bytes for a file name.
    const QString shown = folder.filePath(QString(200, u'W'));
    ASSERT_TRUE(QDir().mkpath(shown));
    const QString file = folder.filePath(QStringLiteral("shot.png"));
    // A window 200 points wide (400..600 across, 100..300 down) whose title
    // is many times as wide.
    const ProgramRun run = runDesktop(
        {QStringLiteral("run"), QStringLiteral("--screens"), QStringLiteral("1024x768"), QStringLiteral("--"), QStringLiteral("sh"),
         QStringLiteral("-c"),
         QStringLiteral("\"$0\" finder open \"$1\" && \"$0\" finder set --bounds 100,400,300,600 && \"$0\" screenshot \"$2\""),
         QStringLiteral(FRESTLE_DESKTOP_PROGRAM), shown, file});
    ASSERT_EQ(run.status, 0);
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull());
    const QRgb background = shot.pixel(950, 700);
    // The title's letters (dark points) keep a margin from the window's
    // edges: a title cut off at them would start and end right there.
    int outside = 0;
    // Both start at impossible values. If no dark point is found, they stay at 1024 and -1 and
    // pass the two margin checks, but the last check fails, as their difference is -1025.
    int firstLetter = shot.width();
    int lastLetter = -1;
    // The bounds leave out the title bar, which lies directly above them: its rows end at 99, just
    // before the top of 100.
    for (int y = 100 - platform::kTitleBarHeight; y < 100; ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            // The window covers the columns 400 to 599. Beside it, each point that differs from
            // the background counts, whether dark or not.
            if (x < 400 || x >= 600) {
                outside += shot.pixel(x, y) != background;
            } else if (qGray(shot.pixel(x, y)) < 100) {
                // qGray runs from 0 for black to 255 for white, so values under 100 are taken for
                // letters and lighter points of the bar are left out.
                firstLetter = std::min(firstLetter, x);
                lastLetter = std::max(lastLetter, x);
            }
        }
    }
    EXPECT_EQ(outside, 0) << "points of the title bar's row drawn beside the window";
    // With 404 and 595 as limits, the four columns at each edge (400 to 403 and 596 to 599) must
    // stay free of letters.
    EXPECT_GE(firstLetter, 404);
    EXPECT_LE(lastLetter, 595);
    EXPECT_GT(lastLetter - firstLetter, 100) << "the title is still there, shortened";
}

} // namespace
