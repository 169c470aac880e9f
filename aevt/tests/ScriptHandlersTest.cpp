// Calling a compiled script's handlers with parameters, and what a failed
// call tells its caller.
#include "aevt/ScriptHandlers.h"

#include "platform/testing/NoticeRecorder.h"

#include <QDate>

#include <gtest/gtest.h>

#include <vector>

namespace {

using TNUtils::tnExecuteHandler;
using TNUtils::tnExecuteHandlerError;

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
    std::optional<QString> error = QStringLiteral("stale");

    // 2.9 is cut to 2, so the handler answers 3; what follows the nil is
    // never sent.
    std::optional<QVariant> result = tnExecuteHandlerError(
        script, QStringLiteral("NextAndName"), &error,
        {2.9, QStringLiteral("wörld"), QVariant(), QDate(2020, 1, 1)});
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QVariant(QVariantList{qint32(3), QStringLiteral("hello wörld")}));
    EXPECT_EQ(error, std::nullopt);

    // A boolean is the integer 1; a descriptor goes as it is.
    result = tnExecuteHandlerError(
        script, QStringLiteral("nextandname"), nullptr,
        {true, QVariant::fromValue(NSAppleEventDescriptor::descriptorWithString(QStringLiteral("there")))});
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
    const Case cases[] = {
        {"a date", {1, QDate(2020, 1, 1)}},
        {"data", {1, QByteArray("bytes")}},
        {"beyond 32 bits", {1, qlonglong(1) << 32}},
    };
    for (const Case &c : cases) {
        platform::testing::NoticeRecorder log;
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

TEST(ScriptHandlers, ResultsAreConvertedAndFailuresGiveTheBriefMessage)
{
    const NSAppleScriptPtr script = compiledHandlers();
    std::optional<QString> error;
    const std::optional<QVariant> sizes = tnExecuteHandler(script, QStringLiteral("sizes"), nullptr, &error);
    ASSERT_TRUE(sizes);
    EXPECT_EQ(*sizes, QVariant(QVariantMap{{QStringLiteral("small"), qint32(1)}, {QStringLiteral("large"), QStringLiteral("many")}}));
    EXPECT_EQ(error, std::nullopt);

    const NSAppleEventDescriptorPtr why = NSAppleEventDescriptor::listDescriptor();
    why->insertDescriptor(NSAppleEventDescriptor::descriptorWithString(QStringLiteral("it broke")), 1);
    EXPECT_FALSE(tnExecuteHandler(script, QStringLiteral("fails"), why, &error));
    EXPECT_EQ(error, QStringLiteral("it broke"));

    // A handler the script does not have.
    EXPECT_FALSE(tnExecuteHandler(script, QStringLiteral("absent"), nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
}

} // namespace
