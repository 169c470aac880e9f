// Calling a compiled script's handlers with parameters, and what a failed
// call tells its caller.
#include "aevt/ScriptHandlers.h"

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/ScriptingRegistry.h"

#include "platform/testing/NoticeRecorder.h"

#include <QDate>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using TNUtils::tnExecuteHandler;
using TNUtils::tnExecuteHandlerError;

// The handlers make their input visible in the answer: nextAndName returns n plus one, so a test
// can tell which integer arrived. sizes returns a record with labels of its own, and fails raises
// an error with the text it was given.
const char kHandlers[] = R"(on nextAndName(n, who)
  return {n + 1, "hello " & who}
end nextAndName
on sizes()
  return {small:1, large:"many"}
end sizes
on fails(why)
  error why number 12
end fails
)";

// A failed compile is recorded with the compiler's message, but the script is returned all the
// same. A function that returns a value can't use the ASSERT macros, so the test goes on and its
// calls fail too.
NSAppleScriptPtr compiledHandlers()
{
    const NSAppleScriptPtr script = NSAppleScript::initWithSource(QString::fromUtf8(kHandlers));
    QVariantMap error;
    EXPECT_TRUE(script->compileAndReturnError(&error)) << error.value(NSAppleScriptErrorMessage).toString().toStdString();
    return script;
}

TEST(ScriptHandlers, ParametersGoInOrderAsIntegersTextsAndDescriptorsUpToTheFirstNil)
{
    platform::testing::NoticeRecorder log;
    const NSAppleScriptPtr script = compiledHandlers();
    // The preset text shows that a successful call clears the caller's error; without it, an error
    // that was never written would look the same.
    std::optional<QString> error = QStringLiteral("stale");

    // 2.9 is cut to 2, so the handler answers 3; what follows the nil is
    // never sent.
    std::optional<QVariant> result = tnExecuteHandlerError(
        script, QStringLiteral("NextAndName"), &error,
        {2.9, QStringLiteral("wörld"), QVariant(), QDate(2020, 1, 1)});
    // The date behind the nil is of a type that is refused when it is read, so a result here also
    // shows that reading stops at the nil.
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QVariant(QVariantList{qint32(3), QStringLiteral("hello wörld")}));
    EXPECT_EQ(error, std::nullopt);

    // A boolean is the integer 1; a descriptor goes as it is.
    result = tnExecuteHandlerError(
        script, QStringLiteral("nextandname"), nullptr,
        {true, QVariant::fromValue(NSAppleEventDescriptor::descriptorWithString(QStringLiteral("there")))});
    // true arrives as 1 and the handler adds one, which gives 2. The name is found in lower case
    // as well, and a caller without interest in the error may pass a null pointer.
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QVariant(QVariantList{qint32(2), QStringLiteral("hello there")}));
    EXPECT_TRUE(log.logLines().isEmpty());
}

TEST(ScriptHandlers, AnUnrecognisedParameterIsLoggedWithItsPositionAndNothingIsCalled)
{
    struct Case {
        const char *name;
        QVariantList parameters;
    };
    // The first parameter is good in both rows and the second is not, so the position in the
    // message must be 2: positions are counted from one.
    const Case cases[] = {
        {"a date", {1, QDate(2020, 1, 1)}},
        {"data", {1, QByteArray("bytes")}},
    };
    for (const Case &c : cases) {
        platform::testing::NoticeRecorder log;
        // A refused parameter leaves the caller's error as it was, because no script ran that
        // could have failed. The empty result and the log line are the only signs.
        std::optional<QString> error = QStringLiteral("untouched");
        EXPECT_FALSE(tnExecuteHandlerError(compiledHandlers(), QStringLiteral("nextAndName"), &error, c.parameters))
            << c.name;
        EXPECT_EQ(error, QStringLiteral("untouched")) << c.name;
        ASSERT_EQ(log.logLines().size(), 1) << c.name;
        EXPECT_EQ(log.logLines().at(0), QStringLiteral("-[NSAppleScript(TNUtils) tnExecuteHandler:error:withParameters:] "
                                               "ERROR: Unrecognized type for parameter 2"))
            << c.name;
    }
}

TEST(ScriptHandlers, ANumberBeyond32BitsIsRefusedAsANumberThatDoesNotFit)
{
    struct Case {
        const char *name;
        QVariant number;
        const char *text;
    };
    // The values lie just outside the range or far from it. Two to the 32nd would become 0 if its
    // upper half were dropped, and 2147483648 is one more than the largest signed value. The last
    // column is the number as the message prints it, so the real appears as 1e+10.
    const Case cases[] = {
        {"two to the 32nd", qlonglong(1) << 32, "4294967296"},
        {"just below the smallest", qlonglong(-2147483649LL), "-2147483649"},
        {"unsigned", qulonglong(2147483648ULL), "2147483648"},
        {"a large real", 1e10, "1e+10"},
        {"not a number", std::nan(""), "nan"},
    };
    for (const Case &c : cases) {
        platform::testing::NoticeRecorder log;
        std::optional<QString> error = QStringLiteral("untouched");
        // The text in first place only moves the number to position 2. It would not suit the
        // handler's addition, but the handler is never reached.
        EXPECT_FALSE(tnExecuteHandlerError(compiledHandlers(), QStringLiteral("nextAndName"), &error,
                                           {QStringLiteral("first"), c.number}))
            << c.name;
        EXPECT_EQ(error, QStringLiteral("untouched")) << c.name;
        EXPECT_EQ(log.logLines(), QStringList{QStringLiteral("-[NSAppleScript(TNUtils) tnExecuteHandler:error:withParameters:] "
                                                             "ERROR: Number %1 for parameter 2 does not fit in 32 bits")
                                                  .arg(QLatin1String(c.text))})
            << c.name;
    }
    // The edges of 32 bits fit; a fraction is cut first.
    platform::testing::NoticeRecorder log;
    // 2147483646.9 is cut to 2147483646, and the handler's plus one gives 2147483647, the largest
    // value that fits. One more and the answer itself would leave the range.
    std::optional<QVariant> result =
        tnExecuteHandlerError(compiledHandlers(), QStringLiteral("nextAndName"), nullptr, {2147483646.9, QStringLiteral("edge")});
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QVariant(QVariantList{qint32(2147483647), QStringLiteral("hello edge")}));
    result = tnExecuteHandlerError(compiledHandlers(), QStringLiteral("nextAndName"), nullptr, {qlonglong(-2147483648LL), QStringLiteral("low")});
    ASSERT_TRUE(result);
    // The smallest value goes through whole: -2147483648 plus one is -2147483647.
    EXPECT_EQ(result->toList().value(0), QVariant(qint32(-2147483647)));
    EXPECT_TRUE(log.logLines().isEmpty());
}

// Looks at the event itself, without running a script: its class and ID, the handler's name as
// Unicode text and the parameters as its direct object.
TEST(ScriptHandlers, TheCallIsASubroutineEventToThisProcessWithTheNameInLowerCase)
{
    const NSAppleEventDescriptorPtr event = TNUtils::handlerCallEvent(QStringLiteral("DoIt"), nullptr);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->eventClass(), kASAppleScriptSuite);
    EXPECT_EQ(event->eventID(), kASSubroutineEvent);
    // -1 asks for a generated return ID, and 0 means the event belongs to no transaction.
    EXPECT_EQ(event->returnID(), -1);
    EXPECT_EQ(event->transactionID(), 0);
    const NSAppleEventDescriptorPtr name = event->paramDescriptorForKeyword(keyASSubroutineName);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->descriptorType(), typeUnicodeText);
    EXPECT_EQ(name->stringValue(), QStringLiteral("doit"));
    // A call without parameters still carries a direct object, an empty list, so the receiver
    // finds a list in either case.
    const NSAppleEventDescriptorPtr none = event->paramDescriptorForKeyword(keyDirectObject);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->descriptorType(), typeAEList);
    EXPECT_EQ(none->numberOfItems(), 0);

    const NSAppleEventDescriptorPtr parameters = NSAppleEventDescriptor::listDescriptor();
    // Items are numbered from one, so this is the first item, and it is read back below with the
    // same index.
    parameters->insertDescriptor(NSAppleEventDescriptor::descriptorWithInt32(7), 1);
    const NSAppleEventDescriptorPtr direct =
        TNUtils::handlerCallEvent(QStringLiteral("ÜBER"), parameters)->paramDescriptorForKeyword(keyDirectObject);
    ASSERT_TRUE(direct);
    ASSERT_EQ(direct->numberOfItems(), 1);
    EXPECT_EQ(direct->descriptorAtIndex(1)->int32Value(), 7);
    // Lower case covers letters beyond ASCII: "ÜBER" becomes "über".
    EXPECT_EQ(TNUtils::handlerCallEvent(QStringLiteral("ÜBER"), nullptr)
                  ->paramDescriptorForKeyword(keyASSubroutineName)->stringValue(),
              QStringLiteral("über"));
}

TEST(ScriptHandlers, ResultsAreConvertedAndFailuresGiveTheBriefMessage)
{
    const NSAppleScriptPtr script = compiledHandlers();
    std::optional<QString> error;
    const std::optional<QVariant> sizes = tnExecuteHandler(script, QStringLiteral("sizes"), nullptr, &error);
    ASSERT_TRUE(sizes);
    // The script's record comes back as a map from label to value, with the number as a 32-bit
    // integer.
    EXPECT_EQ(*sizes, QVariant(QVariantMap{{QStringLiteral("small"), qint32(1)}, {QStringLiteral("large"), QStringLiteral("many")}}));
    EXPECT_EQ(error, std::nullopt);

    // This form of the call takes its parameters as a ready list descriptor, not as a list of
    // variants, so even a single text has to be put into a list.
    const NSAppleEventDescriptorPtr why = NSAppleEventDescriptor::listDescriptor();
    why->insertDescriptor(NSAppleEventDescriptor::descriptorWithString(QStringLiteral("it broke")), 1);
    EXPECT_FALSE(tnExecuteHandler(script, QStringLiteral("fails"), why, &error));
    // The caller gets just the text the script raised; the number 12 is not part of it.
    EXPECT_EQ(error, QStringLiteral("it broke"));

    // A handler the script does not have.
    EXPECT_FALSE(tnExecuteHandler(script, QStringLiteral("absent"), nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
}

} // namespace
