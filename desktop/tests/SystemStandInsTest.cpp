// System Preferences and System Events, the targets of the system's two
// shortcuts, answering the raw events of their scripts on private desktops.
#include "DesktopProgram.h"
#include "ScriptReplies.h"

#include "desktop/contract/ScriptingSpecifiers.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AECoercion.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/ScriptingRegistry.h"
#include "platform/bus/BusProcesses.h"
#include "platform/bus/DesktopBus.h"
#include "platform/processes/ProcessLookup.h"
#include "platform/testing/TestEvents.h"

#include "platform/files/tests/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using desktop::contract::applicationPropertySpecifier;
using desktop::contract::paneSpecifier;
using desktop::testing::testApplication;

// Launches the two applications on a private desktop and checks them from outside, by raw script
// events and by the output of the desktop program. The pane tests choose a pane, by event or by
// click, and read it back with a get-data event. The log-out tests send their event to System
// Events and wait for the processes to go. The last of them has no fixture: it starts a desktop of
// its own and points this process at that desktop's bus for a while, so the outer address must be
// back before an assertion can leave the function.
class SystemStandIns : public desktop::testing::PrivateDesktopTest
{
};

TEST_F(SystemStandIns, SystemPreferencesShowsThePaneAScriptSetsAndAnswersIt)
{
    const std::optional<ProcessSerialNumber> preferences = launch(QStringLiteral("com.apple.systempreferences"));
    ASSERT_TRUE(preferences);
    // The property defaults to the current pane; a refusal check further down passes another one
    // with a valid pane, so that the property alone can be the cause of the error.
    const auto setPane = [&](const AEDesc &pane, DescType property = pCurrentPane) {
        return sendScriptEvent(*preferences, kAECoreSuite, kAESetData,
                               {{keyDirectObject, applicationPropertySpecifier(property)}, {keyAEData, pane}});
    };
    // Gives nullopt both for a reply without a result and for a result that is no pane, so it
    // cannot tell an error from the missing value. That is why the first check below reads the raw
    // reply as well.
    const auto currentPane = [&] {
        const ScriptReply reply = sendScriptEvent(*preferences, kAECoreSuite, kAEGetData,
                                                  {{keyDirectObject, applicationPropertySpecifier(pCurrentPane)}});
        return reply.result ? desktop::contract::paneNameOf(*reply.result) : std::nullopt;
    };
    const auto windowTitles = [&] {
        QStringList titles;
        const ScriptReply snapshot = sendScriptEvent(*preferences, platform::kStandInEventClass, platform::kSnapshotEventID);
        // The count stays 0 when there is no result, which keeps the loop from touching an empty
        // optional.
        qsizetype count = 0;
        if (snapshot.result)
            AECountItems(*snapshot.result, count);
        // Apple event lists count from 1, so the last index is the count itself.
        for (qsizetype index = 1; index <= count; ++index) {
            AEDesc record;
            AEGetNthDesc(*snapshot.result, index, nullptr, record);
            const std::optional<AEDesc> title = platform::entryOf(record, platform::kSnapshotTitleKey);
            // A window without a readable title still adds an empty string, so the list has one
            // entry per window and an unexpected extra window fails the comparison.
            titles.append(title ? desktop::contract::textOfDesc(*title).value_or(QString()) : QString());
        }
        return titles;
    };

    // The window shows every pane until one is chosen; until then the
    // current pane is the missing value, not an error.
    const ScriptReply none = sendScriptEvent(*preferences, kAECoreSuite, kAEGetData,
                                             {{keyDirectObject, applicationPropertySpecifier(pCurrentPane)}});
    // This has to come before a pane is set, since it describes the state just after launch.
    ASSERT_EQ(none.error, noErr) << none;
    ASSERT_TRUE(none.result);
    EXPECT_EQ(platform::scalarOf<DescType>(*none.result, typeType), cMissingValue);
    EXPECT_EQ(currentPane(), std::nullopt);
    EXPECT_EQ(windowTitles(), QStringList{QStringLiteral("System Preferences")});

    ScriptReply reply = sendScriptEvent(*preferences, kAEMiscStandards, kAEActivate);
    ASSERT_EQ(reply.error, noErr) << reply;
    reply = setPane(paneSpecifier(QStringLiteral("Accounts")));
    ASSERT_EQ(reply.error, noErr) << reply;
    EXPECT_EQ(currentPane(), QStringLiteral("Accounts"));
    // The window takes the title of the pane it shows; before the choice it carried the
    // application's name.
    EXPECT_EQ(windowTitles(), QStringList{QStringLiteral("Accounts")});

    // Scripts name panes without regard to case.
    ASSERT_EQ(setPane(paneSpecifier(QStringLiteral("sound"))).error, noErr);
    // The answer has the pane's own spelling, not the script's: "sound" comes back as "Sound".
    EXPECT_EQ(currentPane(), QStringLiteral("Sound"));
    // Going back to Accounts also prepares the refusals below. Several of them offer Sound, so one
    // that was wrongly carried out would show in the last check of the current pane.
    ASSERT_EQ(setPane(paneSpecifier(QStringLiteral("ACCOUNTS"))).error, noErr);
    EXPECT_EQ(currentPane(), QStringLiteral("Accounts"));

    // What it cannot take changes nothing.
    reply = setPane(paneSpecifier(QStringLiteral("Printers & Faxes")));
    EXPECT_EQ(reply.error, errAENoSuchObject);
    EXPECT_EQ(reply.message, QStringLiteral("Can’t get pane \"Printers & Faxes\"."));
    // The name of a real pane, but as plain text: the value must be a specifier, so the type is
    // refused before the name counts.
    AEDesc text;
    AECreateDesc(typeUnicodeText, platform::unicodeTextData(QStringLiteral("Sound")), text);
    EXPECT_EQ(setPane(text).error, errAEWrongDataType);
    // The right class of object, but chosen by position instead of by name, counts as a wrong type
    // too.
    EXPECT_EQ(setPane(desktop::contract::objectSpecifier(formAbsolutePosition, cPreferencePane,
                                                         platform::valueDesc(typeSInt32, qint32(1)), AEDesc()))
                  .error,
              errAEWrongDataType);
    EXPECT_EQ(setPane(paneSpecifier(QStringLiteral("Sound")), fourCharCode("pnam")).error, errAENoSuchObject);
    // Here the target itself is text, which gets a different error from a bad value.
    EXPECT_EQ(sendScriptEvent(*preferences, kAECoreSuite, kAESetData, {{keyDirectObject, text}, {keyAEData, text}}).error,
              errAENotAnObjSpec);
    EXPECT_EQ(currentPane(), QStringLiteral("Accounts"));
}

// A pane's button carries the pane's name, "&" and all, for the eye, for a
// screen reader and for `desktop ui`, and a click on it shows that pane.
TEST_F(SystemStandIns, SystemPreferencesButtonsAreNamedAfterTheirPanes)
{
    const std::optional<ProcessSerialNumber> preferences = launch(QStringLiteral("com.apple.systempreferences"));
    ASSERT_TRUE(preferences);
    // The output is an array of windows, each with its "elements"; an element has a "role" and a
    // "name".
    const ProgramRun ui = runDesktop({QStringLiteral("ui"), QStringLiteral("System Preferences")});
    ASSERT_EQ(ui.status, 0) << qPrintable(ui.errors);
    QStringList buttons;
    for (const QJsonValue &window : QJsonDocument::fromJson(ui.output.toUtf8()).array()) {
        for (const QJsonValue &element : window[QStringLiteral("elements")].toArray()) {
            if (element[QStringLiteral("role")] == QStringLiteral("button"))
                buttons.append(element[QStringLiteral("name")].toString());
        }
    }
    // The comparison covers order as well as names: "Show All" comes first, then the twelve panes.
    EXPECT_EQ(buttons, QStringList({"Show All", "Appearance", "Desktop & Screen Saver", "Dock", "Displays",
                                    "Keyboard & Mouse", "Sound", "Network", "Sharing", "Accounts", "Date & Time",
                                    "Startup Disk", "Security"}));

    // This name is a good one to click because Qt takes a single "&" in a button's text as the
    // mark of a shortcut key, which would drop it from the name.
    const ProgramRun click =
        runDesktop({QStringLiteral("ui"), QStringLiteral("System Preferences"), QStringLiteral("click"), QStringLiteral("Date & Time")});
    EXPECT_EQ(click.status, 0) << qPrintable(click.errors);
    // The click went in through the user interface; the answer is read by script event, so both
    // must agree on the current pane.
    const ScriptReply pane = sendScriptEvent(*preferences, kAECoreSuite, kAEGetData,
                                             {{keyDirectObject, applicationPropertySpecifier(pCurrentPane)}});
    ASSERT_TRUE(pane.result) << pane;
    EXPECT_EQ(desktop::contract::paneNameOf(*pane.result), QStringLiteral("Date & Time"));
}

TEST_F(SystemStandIns, LogOutQuitsEveryApplicationOfTheDesktop)
{
    ASSERT_TRUE(startFinder());
    ASSERT_TRUE(launch(testApplication(QStringLiteral("Echo"))));
    ASSERT_TRUE(launch(testApplication(QStringLiteral("Echo GUI"))));
    ASSERT_TRUE(launch(QStringLiteral("com.apple.systempreferences")));
    const std::optional<ProcessSerialNumber> systemEvents = launch(QStringLiteral("com.apple.systemevents"));
    ASSERT_TRUE(systemEvents);
    // All five must be running first, or an empty process list later would prove nothing.
    ASSERT_EQ(platform::testing::processWalk().size(), 5);

    const ScriptReply reply = sendScriptEvent(*systemEvents, kCoreEventClass, kAELogOut);
    ASSERT_EQ(reply.error, noErr) << reply;
    // System Events, which receives the event, is one of the five and has to go as well. Quitting
    // takes time, so the list is polled for up to 20 seconds.
    EXPECT_TRUE(waitUntil([] { return platform::testing::processWalk().isEmpty(); }, std::chrono::seconds(20)));
    // A desktop without a leader stays for its owner to end.
    EXPECT_TRUE(platform::desktopBus().isConnected());
}

TEST_F(SystemStandIns, DesktopPsShowsThemLikeAnyOtherApplication)
{
    for (const char *identifier : {"com.apple.systempreferences", "com.apple.systemevents"})
        ASSERT_EQ(runDesktop({QStringLiteral("launch"), QString::fromLatin1(identifier)}).status, 0) << identifier;
    const ProgramRun ps = runDesktop({QStringLiteral("ps"), QStringLiteral("--json")});
    ASSERT_EQ(ps.status, 0);
    const QJsonArray list = QJsonDocument::fromJson(ps.output.toUtf8()).array();
    // The loop below indexes the list, so a wrong size has to stop the test here.
    ASSERT_EQ(list.size(), 2) << ps.output.toStdString();
    const std::pair<const char *, const char *> expected[] = {
        {"com.apple.systempreferences", "/System Preferences.app"},
        {"com.apple.systemevents", "/System Events.app"},
    };
    // Entries are matched by position: the list is expected in the order of the launches above.
    for (qsizetype index = 0; index < 2; ++index) {
        EXPECT_EQ(list[index][QStringLiteral("bundleIdentifier")].toString(), QString::fromLatin1(expected[index].first));
        // Only the end of the path is compared, as the directory in front depends on where the
        // build lies.
        EXPECT_TRUE(list[index][QStringLiteral("bundlePath")].toString().endsWith(QString::fromLatin1(expected[index].second)));
    }
}

// `desktop run` is the session's leader: a log-out inside ends it, and it
// ends the rest of its desktop as it always does.
TEST(LogOut, EndsTheDesktopRunAroundIt)
{
    // Without the fixture, the test itself sees to the application object before it uses QProcess.
    platform::testing::ensureCoreApplication();
    QProcess run;
    run.setProgram(QStringLiteral(FRESTLE_DESKTOP_PROGRAM));
    // After sh -c and the script, the next arguments become $0 and $1: the desktop program and
    // Echo. The first launch is silenced, so the output is two lines, Echo's process id and the
    // bus address. With exec, sleep takes the shell's place and its end is the command's end; 600
    // seconds outlast the waits below.
    run.setArguments({QStringLiteral("run"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("\"$0\" launch com.apple.systemevents >/dev/null && \"$0\" launch \"$1\" && "
                                     "echo \"$DBUS_SESSION_BUS_ADDRESS\" && exec sleep 600"),
                      QStringLiteral(FRESTLE_DESKTOP_PROGRAM), testApplication(QStringLiteral("Echo"))});
    run.start();
    QStringList lines;
    // Output may arrive in pieces, so whole lines are gathered until there are two, or until a
    // wait fails because of the time limit or the program's end.
    while (lines.size() < 2 && run.waitForReadyRead(60000)) {
        while (run.canReadLine())
            lines.append(QString::fromUtf8(run.readLine()).trimmed());
    }
    ASSERT_EQ(lines.size(), 2) << run.readAllStandardError().toStdString();
    // Text that is no number converts to 0, which the check below rejects.
    const pid_t echo = pid_t(lines[0].toInt());
    const QByteArray bus = lines[1].toUtf8();
    ASSERT_GT(echo, 0);

    // Join that desktop for as long as it lasts.
    const QByteArray outerBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // From here to the restoring call there is no assertion that returns early, since that would
    // leave later tests with the address of a desktop that has ended.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    const std::optional<ProcessSerialNumber> systemEvents =
        platform::firstApplicationWithBundleIdentifier(QStringLiteral("com.apple.systemevents"));
    // If System Events is not found, a made-up error reply lets the function go on to restore the
    // address; the assertion after that reports the failure.
    const ScriptReply reply = systemEvents ? sendScriptEvent(*systemEvents, kCoreEventClass, kAELogOut) : ScriptReply{procNotFound, {}, std::nullopt};
    const bool ended = run.waitForFinished(60000);
    qputenv("DBUS_SESSION_BUS_ADDRESS", outerBus);
    if (!ended)
        run.kill();
    ASSERT_TRUE(systemEvents);
    EXPECT_EQ(reply.error, noErr) << reply;
    ASSERT_TRUE(ended);
    // The command was told to end (sleep reports SIGTERM), and the desktop with it.
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    // With SIGTERM as 15 this is 143, the shell's way of reporting a command ended by a signal.
    // The desktop program itself exits normally and passes that code on.
    EXPECT_EQ(run.exitCode(), 128 + SIGTERM);
    // Zero milliseconds allows no further grace: Echo must be gone once the run has ended.
    EXPECT_EQ(platform::waitForEnd({echo}, std::chrono::milliseconds(0)), QList<pid_t>());
    // Programs started inside inherit the bus address, so searching environments for it also finds
    // leftovers whose process ids the test does not know.
    EXPECT_EQ(platform::processesWithEnvironment("DBUS_SESSION_BUS_ADDRESS=" + bus), QList<pid_t>());
}

} // namespace
