// Calling a compiled script's handlers with the subroutine event, as the
// helper library does, and running shell commands.
#include "ScriptRun.h"

#include "platform/applescript/ShellScript.h"
#include "platform/appleevents/ScriptingRegistry.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::applescript;
using platform::applescript::testing::Outcome;
using platform::applescript::testing::runScript;

// The handler tests share this source. Its top level has one statement, which gives total the
// value 10, so addToTotal can work only after the script itself has been run. Greet is closed by a
// greet in other letter case and has no return, while fails raises an error with its own text and
// number. A change to a handler's name or parameters also changes the error texts expected below.
const char kHandlers[] = R"(global total
set total to 10
on addTwo(a, b)
  return a + b
end addTwo
on Greet(who)
  "hello " & who
end greet
on describe(items)
  return {count:count of items, first:item 1 of items}
end describe
on addToTotal(n)
  global total
  return total + n
end addToTotal
on fails()
  error "it broke" number 7
end fails
)";

// Builds the event that asks a script to run one handler: the name goes in under its own key and
// the parameter list becomes the direct object. The target is null because the tests hand the
// event straight to a script object instead of sending it.
NSAppleEventDescriptorPtr subroutineCall(const QString &handler, const NSAppleEventDescriptorPtr &parameters)
{
    const NSAppleEventDescriptorPtr event = NSAppleEventDescriptor::appleEventWithEventClass(
        kASAppleScriptSuite, kASSubroutineEvent, nullptr, kAutoGenerateReturnID, kAnyTransactionID);
    event->setDescriptor(NSAppleEventDescriptor::descriptorWithString(handler), keyASSubroutineName);
    // Null leaves the direct object out altogether, which is a different event from one carrying
    // the empty list that listOf({}) makes. The tests use both forms.
    if (parameters)
        event->setDescriptor(parameters, keyDirectObject);
    return event;
}

// Index 0 appends, so the items keep the order they are written in, and that order is what binds
// them to the handler's parameters. A parameter that is itself a list needs a second listOf inside
// the first.
NSAppleEventDescriptorPtr listOf(std::initializer_list<NSAppleEventDescriptorPtr> items)
{
    const NSAppleEventDescriptorPtr list = NSAppleEventDescriptor::listDescriptor();
    for (const NSAppleEventDescriptorPtr &item : items)
        list->insertDescriptor(item, 0);
    return list;
}

TEST(ScriptHandlerCall, TheSubroutineEventCallsTheNamedHandlerWithItsParameters)
{
    const NSAppleScriptPtr script = NSAppleScript::initWithSource(QString::fromUtf8(kHandlers));
    QVariantMap error;
    // The script is neither compiled nor run before this call, so executeAppleEvent has to compile
    // the source by itself. The event says addtwo while the source declares addTwo.
    NSAppleEventDescriptorPtr result = script->executeAppleEvent(
        subroutineCall(QStringLiteral("addtwo"), listOf({NSAppleEventDescriptor::descriptorWithInt32(2),
                                                         NSAppleEventDescriptor::descriptorWithInt32(40)})),
        &error);
    ASSERT_TRUE(result) << error.value(NSAppleScriptErrorMessage).toString().toStdString();
    // Two integers add up to an integer, 2 + 40 = 42, and the reply keeps the integer type instead
    // of turning into a real or text.
    EXPECT_EQ(result->descriptorType(), typeSInt32);
    EXPECT_EQ(result->int32Value(), 42);

    // Names are matched without regard to case; the result of the last
    // statement is the handler's result.
    result = script->executeAppleEvent(
        subroutineCall(QStringLiteral("greet"), listOf({NSAppleEventDescriptor::descriptorWithString(QStringLiteral("wörld"))})),
        &error);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stringValue(), QStringLiteral("hello wörld"));

    // A list parameter arrives as a list; a record comes back in the shape
    // descriptor conversion reads (one entry: labels and values in turn).
    result = script->executeAppleEvent(
        subroutineCall(QStringLiteral("describe"),
                       listOf({listOf({NSAppleEventDescriptor::descriptorWithString(QStringLiteral("a")),
                                       NSAppleEventDescriptor::descriptorWithInt32(2)})})),
        &error);
    ASSERT_TRUE(result);
    // The outer list holds the parameters and the inner one is the single argument, so count gives
    // 2 and item 1 is the text a. Had the inner list been spread out, the handler would have
    // received two arguments for its one parameter.
    EXPECT_EQ(sourceText(valueOf(result->aeDesc())), QStringLiteral("{count:2, first:\"a\"}"));

    // No parameter list at all is a call without parameters.
    result = script->executeAppleEvent(subroutineCall(QStringLiteral("fails"), nullptr), &error);
    // The error statement's own text and number must come through the event unchanged, with no
    // result beside them.
    EXPECT_FALSE(result);
    EXPECT_EQ(error.value(NSAppleScriptErrorBriefMessage).toString(), QStringLiteral("it broke"));
    EXPECT_EQ(error.value(NSAppleScriptErrorNumber).toInt(), 7);
}

// The same script object serves all three steps, since the value of the global lives in it between
// calls. A new object made from the same source would start again without a value for total.
TEST(ScriptHandlerCall, GlobalsSetByARunAreSeenByLaterHandlerCalls)
{
    const NSAppleScriptPtr script = NSAppleScript::initWithSource(QString::fromUtf8(kHandlers));
    QVariantMap error;
    const NSAppleEventDescriptorPtr call =
        subroutineCall(QStringLiteral("addtototal"), listOf({NSAppleEventDescriptor::descriptorWithInt32(5)}));
    // Before the top level has run, the global has no value.
    EXPECT_FALSE(script->executeAppleEvent(call, &error));
    EXPECT_EQ(error.value(NSAppleScriptErrorBriefMessage).toString(), QStringLiteral("The variable total is not defined."));
    // Running the top level stores 10 in total, so the same event that has just failed now gives
    // 10 + 5 = 15.
    ASSERT_TRUE(script->executeAndReturnError(&error));
    const NSAppleEventDescriptorPtr result = script->executeAppleEvent(call, &error);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->int32Value(), 15);
}

TEST(ScriptHandlerCall, UnknownHandlersWrongCountsAndOtherEventsAreErrors)
{
    const NSAppleScriptPtr script = NSAppleScript::initWithSource(QString::fromUtf8(kHandlers));
    QVariantMap error;
    // The empty list makes this a well-formed call without arguments, so the name is the one thing
    // that can be refused.
    EXPECT_FALSE(script->executeAppleEvent(subroutineCall(QStringLiteral("nothere"), listOf({})), &error));
    EXPECT_EQ(error.value(NSAppleScriptErrorNumber).toInt(), -1708);
    EXPECT_EQ(error.value(NSAppleScriptErrorBriefMessage).toString(),
              QStringLiteral("«script» doesn’t understand the “nothere” message."));

    EXPECT_FALSE(script->executeAppleEvent(
        subroutineCall(QStringLiteral("addtwo"), listOf({NSAppleEventDescriptor::descriptorWithInt32(1)})), &error));
    // The message writes the arguments as a list, {1}, and spells the handler as it was declared,
    // addTwo, not as the event asked for it.
    EXPECT_EQ(error.value(NSAppleScriptErrorNumber).toInt(), -1721);
    EXPECT_EQ(error.value(NSAppleScriptErrorBriefMessage).toString(),
              QStringLiteral("{1} doesn’t match the parameters {a, b} for addTwo."));

    // This event is of another class and carries no handler name. It must end with the same number
    // as an unknown handler, so a caller can treat both as not handled.
    const NSAppleEventDescriptorPtr other = NSAppleEventDescriptor::appleEventWithEventClass(
        fourCharCode("core"), fourCharCode("delo"), nullptr, kAutoGenerateReturnID, kAnyTransactionID);
    EXPECT_FALSE(script->executeAppleEvent(other, &error));
    EXPECT_EQ(error.value(NSAppleScriptErrorNumber).toInt(), -1708);

    // A script that does not compile answers no event.
    const NSAppleScriptPtr broken = NSAppleScript::initWithSource(QStringLiteral("on f(\nend f"));
    // The compile error surfaces through executeAppleEvent, with the syntax error number that a
    // direct compile would report.
    EXPECT_FALSE(broken->executeAppleEvent(subroutineCall(QStringLiteral("f"), listOf({})), &error));
    EXPECT_EQ(error.value(NSAppleScriptErrorNumber).toInt(), -2741);
}

// The first part reads the shell's arguments from /proc, where null bytes separate them, and tr
// turns those bytes into line breaks. The echo prints nothing and is there to put double spaces,
// quotes and a semicolon into the text. If the command were split into words or quoted again on
// its way, the comparison would fail.
TEST(ShellScript, TheTextReachesTheShellAsOneArgumentAndItsOutputComesBack)
{
    // The shell's own view of its arguments: sh, -c and the text, whole.
    const QString command = QStringLiteral("tr '\\0' '\\n' < /proc/$$/cmdline; echo \"a  b\" 'c;d' >/dev/null");
    ScriptError error;
    const std::optional<QString> output = doShellScript(command, Privileges::User, &error);
    ASSERT_TRUE(output) << error.brief.toStdString();
    EXPECT_EQ(*output, QStringLiteral("/bin/sh\n-c\n") + command);

    // The sources pass through several layers of escapes: C++, the script's string literal, then
    // the shell and printf. In the second case printf writes a, b and two line breaks, of which
    // one is left. The cat case needs a standard input that ends at once, or the test would hang.
    // The quoted form case shows that the substitutions come back as text and are not run.
    struct Case {
        const char *source;
        const char *result;
    } cases[] = {
        {"do shell script \"echo hello\"", "hello"},
        // Only one trailing line break goes.
        {"do shell script \"printf 'a\\\\nb\\\\n\\\\n'\"", "a\nb\n"},
        {"do shell script \"pwd\"", "/"},
        {"do shell script \"cat\"", ""},
        {"do shell script \"printf %s \" & quoted form of \"$(touch /nonexistent); `id`\"", "$(touch /nonexistent); `id`"},
        {"do shell script \"echo é\" without altering line endings", "é"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        const Outcome outcome = runScript(QString::fromUtf8(c.source));
        ASSERT_TRUE(outcome.ok()) << outcome;
        EXPECT_EQ(outcome.result->stringValue(), QString::fromUtf8(c.result));
    }
}

TEST(ShellScript, ANonZeroStatusIsAnErrorWithThatNumberAndStandardError)
{
    // The first line and its break take 11 characters, so location 11 is the start of the shell
    // command. The text written to standard output before the failure does not enter the message.
    Outcome outcome = runScript(QStringLiteral("set x to 1\ndo shell script \"echo output; echo 'it failed' >&2; exit 3\""));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.number(), 3);
    EXPECT_EQ(outcome.brief(), QStringLiteral("it failed"));
    EXPECT_EQ(outcome.range().location, 11);

    // With nothing on standard error, a fixed sentence stands in, so the message is not left
    // empty.
    outcome = runScript(QStringLiteral("do shell script \"exit 4\""));
    EXPECT_EQ(outcome.number(), 4);
    EXPECT_EQ(outcome.brief(), QStringLiteral("The command exited with a non-zero status."));

    // Here the shell kills itself. A death by signal is reported as the shells do it, 128 plus the
    // signal: 128 + 9 = 137.
    outcome = runScript(QStringLiteral("do shell script \"kill -9 $$\""));
    EXPECT_EQ(outcome.number(), 137);
    EXPECT_EQ(outcome.brief(), QStringLiteral("The command was ended by signal 9."));
}

// The command never ends by itself, so the call returns only if it stops reading at its limit.
// Without that limit the test would go on while the collected output grew.
TEST(ShellScript, EndlessOutputIsCutOffWithAnError)
{
    const Outcome outcome = runScript(QStringLiteral("do shell script \"yes\""));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.number(), -108);
    EXPECT_EQ(outcome.brief(), QStringLiteral("The command’s output was too large: more than 64 MiB."));
}

TEST(ShellScript, AdministratorPrivilegesGoThroughPolkitAndFailClearlyWithoutAnAgent)
{
    // On a machine where an agent would ask, this test would wait for a
    // person; test machines have none, and pkexec must then fail at once.
    const Outcome outcome = runScript(QStringLiteral("do shell script \"id -u\" with administrator privileges"));
    if (outcome.ok()) {
        // Granted without asking (polkit allows it to this user).
        EXPECT_EQ(outcome.result->stringValue(), QStringLiteral("0"));
        return;
    }
    // Two refusals are accepted: -60005, whose text must begin with the words checked below, and
    // -128, the number for a cancelled request, for which some text is enough.
    EXPECT_TRUE(outcome.number() == -60005 || outcome.number() == -128) << outcome;
    EXPECT_FALSE(outcome.brief().isEmpty());
    EXPECT_TRUE(outcome.brief().startsWith(QStringLiteral("Administrator privileges")) || outcome.number() == -128)
        << outcome;
}

} // namespace
