// Scripts that tell applications on a private desktop: the events they send,
// the replies they read, and the errors applications answer with. The
// Recorder test application stands in for the Finder, System Preferences
// and System Events (its bundles carry their names), records what it gets
// and answers as the test says.
#include "ScriptRun.h"

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/ScriptingRegistry.h"
#include "platform/launch/ApplicationNames.h"
#include "platform/processes/QuitEvent.h"
#include "platform/testing/PrivateSessionTest.h"
#include "platform/testing/apps/RecorderEvents.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace platform::applescript;
using platform::applescript::testing::escapedForScript;
using platform::applescript::testing::Outcome;
using platform::applescript::testing::runScript;

// The tests reach an application by two routes: runScript sends what a script says, while
// recorderEvent sends the Recorder's own event class to set an answer or fetch the record. The
// second kind does not show up in the record, so the counts and indices in the tests cover script
// commands alone.
class ScriptTell : public platform::testing::PrivateSessionTest
{
protected:
    void SetUp() override
    {
        // The stand-ins come first, so that a script's "Finder" is the Recorder.
        qputenv("FRESTLE_APPLICATION_PATH", FRESTLE_SCRIPT_APPS_DIR ":" FRESTLE_TEST_APPS_DIR);
        // The path is set before the base class sets up and cleared only after it has torn down,
        // so it holds for the whole life of the session.
        PrivateSessionTest::SetUp();
    }
    void TearDown() override
    {
        PrivateSessionTest::TearDown();
        qunsetenv("FRESTLE_APPLICATION_PATH");
    }

    // Looks the application up by name but does not launch it, so a script must have started it
    // first. A missing one is noted with EXPECT and the call goes on with a default serial number,
    // because ASSERT cannot be used in a function that returns a value.
    static AppleEvent recorderEvent(const QString &application, AEEventID eventID, const AEDesc *direct = nullptr)
    {
        const std::optional<ProcessSerialNumber> psn = platform::runningApplicationNamed(application);
        EXPECT_TRUE(psn) << application.toStdString() << " does not run";
        AppleEvent event = platform::eventTo(psn.value_or(ProcessSerialNumber{}), kRecorderEventClass, eventID);
        if (direct)
            AEPutParamDesc(event, keyDirectObject, *direct);
        AppleEvent reply;
        // Waiting for the reply keeps the steps in order: an answer set here has been taken in
        // before the next script runs.
        EXPECT_EQ(AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout), noErr);
        return reply;
    }

    // What the application answers from now on.
    static void answerWith(const QString &application, std::initializer_list<AEKeyDesc> entries)
    {
        AEDesc answer;
        // True makes a record rather than a plain list, so the entries keep their keywords. The
        // record travels as the direct object, and its entries become the reply: keyDirectObject
        // gives a result, keyErrorNumber and keyErrorString give an error.
        AECreateList(true, answer);
        for (const AEKeyDesc &entry : entries)
            AEPutParamDesc(answer, entry.descKey, entry.descContent);
        recorderEvent(application, kRecorderReplyEventID, &answer);
    }

    // The events the application received from scripts, in order.
    static std::vector<AppleEvent> received(const QString &application)
    {
        // Fetching does not empty the record: a later call returns the earlier events again with
        // the new ones after them. Without a direct object in the reply the list is empty, which
        // the size checks in the tests catch before they index into it.
        const std::optional<AEDesc> events = platform::entryOf(recorderEvent(application, kRecorderEventsEventID), keyDirectObject);
        if (!events)
            return {};
        return std::get<platform::AEItems>(events->content);
    }

    static AEDesc fileURL(const QString &path)
    {
        AEDesc desc;
        AECreateDesc(typeFileURL, fileURLData(path), desc);
        return desc;
    }
    static AEDesc text(const QString &value) { return descriptorOf(Value::fromText(value)); }
    // Serves events and object specifiers alike, as both keep their parts under keywords. A
    // missing part comes back as a default descriptor, so a comparison fails instead of an empty
    // optional being read.
    static AEDesc parameter(const AppleEvent &event, AEKeyword keyword)
    {
        return platform::entryOf(event, keyword).value_or(AEDesc{});
    }
    // Reads the value under the descriptor's own type, so the caller need not know which type
    // carries the code. What cannot be read that way gives 0.
    static FourCharCode code(const AEDesc &desc) { return platform::scalarOf<FourCharCode>(desc, desc.descriptorType).value_or(0); }
};

TEST_F(ScriptTell, TheTrashScriptSendsTheItemAndReadsBackTheFindersAnswer)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The name gathers the characters that are hard to carry through: quotes and a backslash need
    // escaping in the literal, the colon separates folders in a Mac path, and the newline and
    // accents must survive as they are.
    const QString path = folder.filePath(QStringLiteral("it's \"a\" back\\slash: ünï\nline"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString inTrash = home() + QStringLiteral("/.local/share/Trash/files/it's \"a\" back\\slash: ünï\nline");

    // The Finder is launched by the script's first command; it must answer
    // that command already, so the answer is set up on a first run.
    ASSERT_TRUE(runScript(QStringLiteral("tell application \"Finder\" to activate")).ok());
    answerWith(QStringLiteral("Finder"), {{keyDirectObject, fileURL(inTrash)}});

    // The answer changes form three times: delete returns a file URL, "as text" turns it into a
    // Mac path with colons, and "POSIX path of" turns that back into slashes. The last line's
    // value is the script's result, so any character lost on the way shows.
    const QString source = QStringLiteral("set x to POSIX file \"%1\"\n"
                                          "tell application \"Finder\" to set y to delete x\n"
                                          "tell application \"Finder\" to set r to y as text\n"
                                          "POSIX path of r\n")
                               .arg(escapedForScript(path));
    const Outcome outcome = runScript(source);
    ASSERT_TRUE(outcome.ok()) << outcome;
    EXPECT_EQ(outcome.result->stringValue(), inTrash);

    const std::vector<AppleEvent> events = received(QStringLiteral("Finder"));
    // One activate from the first run and one delete. The second tell block adds none, since
    // turning y into text is done without asking the application.
    ASSERT_EQ(events.size(), 2u);
    const auto &activate = std::get<platform::AEEventContent>(events[0].content);
    EXPECT_EQ(activate.eventClass, kAEMiscStandards);
    EXPECT_EQ(activate.eventID, kAEActivate);
    const auto &deletion = std::get<platform::AEEventContent>(events[1].content);
    EXPECT_EQ(deletion.eventClass, kAECoreSuite);
    EXPECT_EQ(deletion.eventID, kAEDelete);
    const AEDesc item = parameter(events[1], keyDirectObject);
    ASSERT_EQ(item.descriptorType, typeFileURL);
    // The event must name the original file; the path in the trash comes only from the reply.
    EXPECT_EQ(pathOfFileURLData(std::get<QByteArray>(item.content)), path);
}

TEST_F(ScriptTell, FinderCommandsGoOutAsTheirEvents)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString item = folder.filePath(QStringLiteral("item"));
    QFile file(item);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString into = folder.path();
    // Both paths are filled in by one call of arg, which replaces the markers in a single pass, so
    // a "%2" inside the first path would stay untouched.
    const QString source =
        QStringLiteral("set x to POSIX file \"%1\"\nset y to POSIX file \"%2\"\n"
                       "tell application \"Finder\"\n"
                       "activate\nreveal x\nselect x\nopen x\nmove x to y\n"
                       "open information window of alias (x as text)\n"
                       "end tell\n")
            .arg(escapedForScript(item), escapedForScript(into));
    const Outcome outcome = runScript(source);
    ASSERT_TRUE(outcome.ok()) << outcome;

    const std::vector<AppleEvent> events = received(QStringLiteral("Finder"));
    // In the order of the script's commands. The plain open and the information window share one
    // event and differ only in the direct object, which is why the last one is taken apart below.
    const std::pair<AEEventClass, AEEventID> expected[] = {
        {kAEMiscStandards, kAEActivate}, {kAEMiscStandards, kAEMakeObjectsVisible}, {kAEMiscStandards, kAESelect},
        {kCoreEventClass, kAEOpenDocuments}, {kAECoreSuite, kAEMove}, {kCoreEventClass, kAEOpenDocuments},
    };
    // Stops the test on a mismatch, since the loop indexes expected by the position in events.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &event = std::get<platform::AEEventContent>(events[i].content);
        EXPECT_EQ(event.eventClass, expected[i].first);
        EXPECT_EQ(event.eventID, expected[i].second);
    }
    EXPECT_EQ(parameter(events[1], keyDirectObject), fileURL(item));
    EXPECT_EQ(parameter(events[4], keyDirectObject), fileURL(item));
    // The destination of a move travels beside the item under its own keyword, not in the direct
    // object.
    EXPECT_EQ(parameter(events[4], keyAEInsertHere), fileURL(into));

    // The information window: the property "iwnd" of the item, which goes
    // as a file URL like every item.
    const AEDesc specifier = parameter(events[5], keyDirectObject);
    ASSERT_EQ(specifier.descriptorType, typeObjectSpecifier);
    EXPECT_EQ(code(parameter(specifier, keyAEKeyForm)), formPropertyID);
    EXPECT_EQ(code(parameter(specifier, keyAEDesiredClass)), cProperty);
    EXPECT_EQ(code(parameter(specifier, keyAEKeyData)), pInformationWindow);
    // The alias made from the item's text leads back to the same file URL as x itself.
    EXPECT_EQ(parameter(specifier, keyAEContainer), fileURL(item));
}

TEST_F(ScriptTell, TheAccountsPaneAndTheLogOutScriptsSendTheirEvents)
{
    // The two fixed scripts of Frestle Manager, as they are.
    Outcome outcome = runScript(QStringLiteral(
        "tell application \"System Preferences\"\nactivate\nset current pane to pane \"Accounts\"\nend tell"));
    ASSERT_TRUE(outcome.ok()) << outcome;
    std::vector<AppleEvent> events = received(QStringLiteral("System Preferences"));
    ASSERT_EQ(events.size(), 2u);
    const auto &set = std::get<platform::AEEventContent>(events[1].content);
    EXPECT_EQ(set.eventClass, kAECoreSuite);
    EXPECT_EQ(set.eventID, kAESetData);
    // The property is addressed by its code, and its null container stands for the application
    // being told.
    const AEDesc property = parameter(events[1], keyDirectObject);
    EXPECT_EQ(property.descriptorType, typeObjectSpecifier);
    EXPECT_EQ(code(parameter(property, keyAEKeyForm)), formPropertyID);
    EXPECT_EQ(code(parameter(property, keyAEKeyData)), pCurrentPane);
    EXPECT_EQ(parameter(property, keyAEContainer).descriptorType, typeNull);
    // The pane goes out as a specifier by name, for the application to resolve: no event asks for
    // it first, as the count of two shows. This copy also serves as the answer below, after events
    // has been assigned anew.
    const AEDesc pane = parameter(events[1], keyAEData);
    EXPECT_EQ(pane.descriptorType, typeObjectSpecifier);
    EXPECT_EQ(code(parameter(pane, keyAEKeyForm)), formName);
    EXPECT_EQ(code(parameter(pane, keyAEDesiredClass)), cPreferencePane);
    EXPECT_EQ(parameter(pane, keyAEKeyData), text(QStringLiteral("Accounts")));
    EXPECT_EQ(parameter(pane, keyAEContainer).descriptorType, typeNull);

    // Reading the property back asks the application ("getd").
    answerWith(QStringLiteral("System Preferences"), {{keyDirectObject, pane}});
    outcome = runScript(QStringLiteral("tell application \"System Preferences\" to get current pane"));
    ASSERT_TRUE(outcome.ok()) << outcome;
    // The specifier in the reply is shown in the application's own terms, class word and name,
    // rather than as raw codes.
    EXPECT_EQ(outcome.text(), QStringLiteral("pane \"Accounts\""));
    events = received(QStringLiteral("System Preferences"));
    // The two events from before and the new one, which is therefore at index 2.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(std::get<platform::AEEventContent>(events[2].content).eventID, kAEGetData);

    outcome = runScript(QStringLiteral("tell application \"System Events\" to log out"));
    ASSERT_TRUE(outcome.ok()) << outcome;
    events = received(QStringLiteral("System Events"));
    // System Events keeps a record of its own, so counting starts afresh, and this script has no
    // activate before its command.
    ASSERT_EQ(events.size(), 1u);
    const auto &logOut = std::get<platform::AEEventContent>(events[0].content);
    EXPECT_EQ(logOut.eventClass, kCoreEventClass);
    EXPECT_EQ(logOut.eventID, kAELogOut);
}

TEST_F(ScriptTell, AnApplicationsErrorComesBackInItsOwnWordsOrTheMacsWordsForItsNumber)
{
    ASSERT_TRUE(runScript(QStringLiteral("tell application \"Finder\" to activate")).ok());
    const QString source = QStringLiteral("set x to POSIX file \"/no/such/item\"\ntell application \"Finder\" to delete x");

    answerWith(QStringLiteral("Finder"), {{keyErrorNumber, platform::valueDesc(typeSInt32, qint32(-1728))},
                                          {keyErrorString, text(QStringLiteral("Can’t get file \"gone\"."))}});
    Outcome outcome = runScript(source);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.number(), -1728);
    // The full message is the brief one with the application's name put in front.
    EXPECT_EQ(outcome.message(), QStringLiteral("Finder got an error: Can’t get file \"gone\"."));
    EXPECT_EQ(outcome.brief(), QStringLiteral("Can’t get file \"gone\"."));
    EXPECT_EQ(outcome.error.value(NSAppleScriptErrorAppName).toString(), QStringLiteral("Finder"));
    // The range covers the failing command without its tell clause and counts from the start of
    // the whole source: 35 characters and a newline, then 29 up to "delete x", give location 65
    // and length 8.
    EXPECT_EQ(source.mid(outcome.range().location, outcome.range().length), QStringLiteral("delete x"));

    // A new answer replaces the old one whole, so no error string is left over. The words are then
    // made from the number and the object sent, with /no/such/item written as a Mac path.
    answerWith(QStringLiteral("Finder"), {{keyErrorNumber, platform::valueDesc(typeSInt32, qint32(-1728))}});
    outcome = runScript(source);
    EXPECT_EQ(outcome.message(), QStringLiteral("Finder got an error: Can’t get file \"Macintosh HD:no:such:item\"."));

    // The words for this number name no object, so the item does not appear in the message.
    answerWith(QStringLiteral("Finder"), {{keyErrorNumber, platform::valueDesc(typeSInt32, qint32(-10000))}});
    outcome = runScript(source);
    EXPECT_EQ(outcome.message(), QStringLiteral("Finder got an error: AppleEvent handler failed."));
}

TEST_F(ScriptTell, AnApplicationIsLaunchedWhenItDoesNotRunAndFoundWhenItDoes)
{
    // Echo must not be running yet, or the next script would not show that telling an application
    // launches it.
    ASSERT_FALSE(platform::runningApplicationNamed(QStringLiteral("Echo")));
    // The eight characters after "event" are the class "test" and the ID "echo", so the command
    // needs no term from a dictionary.
    Outcome outcome = runScript(QStringLiteral("tell application \"Echo\" to «event testecho» \"hello\""));
    ASSERT_TRUE(outcome.ok()) << outcome;
    EXPECT_EQ(outcome.text(), QStringLiteral("hello"));
    const std::optional<ProcessSerialNumber> echo = platform::runningApplicationNamed(QStringLiteral("Echo"));
    ASSERT_TRUE(echo);

    // The same one answers next time, also when named by its identifier.
    outcome = runScript(QStringLiteral("tell application id \"org.frestle.test.echo\"\n"
                                       "set answer to «event testecho» {1, \"two\", {a:3}}\n"
                                       "end tell\nanswer"));
    ASSERT_TRUE(outcome.ok()) << outcome;
    // Compared as source text, so that the quotes, the nesting and the record's label must all
    // have survived the trip there and back.
    EXPECT_EQ(outcome.source(), QStringLiteral("{1, \"two\", {a:3}}"));
    // The same serial number means that no second Echo was started.
    EXPECT_EQ(platform::runningApplicationNamed(QStringLiteral("Echo")), echo);

    // An application that is nowhere.
    outcome = runScript(QStringLiteral("tell application \"Nowhere At All\" to quit"));
    EXPECT_EQ(outcome.number(), -1728);
    // No application answered here, so the message lacks the "got an error" opening that the next
    // case has.
    EXPECT_EQ(outcome.message(), QStringLiteral("Can’t get application \"Nowhere At All\"."));

    // An event the application has no handler for.
    outcome = runScript(QStringLiteral("tell application \"Echo\" to «event testnone»"));
    EXPECT_EQ(outcome.number(), -1708);
    EXPECT_EQ(outcome.message(), QStringLiteral("Echo got an error: Can’t continue «event testnone»."));

    // An application that quit is found again, launched anew.
    ASSERT_EQ(platform::sendQuitEvent(*echo, platform::ReplyWait::WaitReply), noErr);
    // The reply to a quit event can arrive before the process has gone, so the test waits until
    // the name is no longer found; otherwise the next script could reach the old Echo.
    ASSERT_TRUE(waitUntil([] { return !platform::runningApplicationNamed(QStringLiteral("Echo")); }));
    outcome = runScript(QStringLiteral("tell application \"Echo\" to «event testecho» 7"));
    EXPECT_EQ(outcome.text(), QStringLiteral("7")) << outcome;
    const std::optional<ProcessSerialNumber> again = platform::runningApplicationNamed(QStringLiteral("Echo"));
    ASSERT_TRUE(again);
    // A different serial number shows that a new process answered, not the one that quit.
    EXPECT_NE(*again, *echo);
}

} // namespace
