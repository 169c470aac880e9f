/*
 * Launches test applications, sends them Apple events and checks both the answers and the effects:
 * ending, calling the delegate and coming to the front. The events go through one helper that
 * waits for the reply, so a test can send an event and then look at what it did.
 */
#include "platform/application/NSApplication.h"

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/bus/BusProcesses.h"
#include "platform/processes/Processes.h"
#include "platform/testing/PrivateSessionTest.h"
#include "platform/testing/TestEvents.h"

namespace {

using platform::testing::directLong;
using platform::eventTo;
using platform::testing::testApplication;
using platform::testing::isRunning;


class ApplicationMain : public platform::testing::PrivateSessionTest
{
protected:
    // Copies the answer to `reply` whatever the status is, so check the status before using it.
    // Pass null when only the status matters.
    static OSStatus send(const ProcessSerialNumber &psn, AEEventClass eventClass, AEEventID eventID,
                         AppleEvent *reply = nullptr)
    {
        AppleEvent answer;
        const OSStatus status = AESendMessage(eventTo(psn, eventClass, eventID), answer, kAEWaitReply, kAEDefaultTimeout);
        if (reply)
            *reply = answer;
        return status;
    }
};

// Both kinds of application: the quit event is answered (the waiting send
// succeeds) and then the application ends.
TEST_F(ApplicationMain, QuitEventIsAnsweredThenTheApplicationEnds)
{
    for (const char *bundle : {"Echo", "Echo GUI"}) {
        const auto application = launch(testApplication(QString::fromLatin1(bundle)));
        // ASSERT, not EXPECT, because the following lines dereference the result.
        ASSERT_TRUE(application) << bundle;
        // Fetched before the quit event, since it is needed once the application is gone.
        pid_t pid = 0;
        ASSERT_EQ(GetProcessPID(&*application, &pid), noErr);
        EXPECT_EQ(send(*application, kCoreEventClass, kAEQuitApplication), noErr) << bundle;
        // Two steps: the serial number stops counting as running, then the process itself is
        // waited for by its pid, for up to 10 seconds.
        EXPECT_TRUE(waitUntil([&] { return !isRunning(*application); })) << bundle;
        EXPECT_EQ(platform::waitForEnd({pid}, std::chrono::seconds(10)), QList<pid_t>()) << bundle;
    }
}

TEST_F(ApplicationMain, ReopenEventCallsTheDelegateAndLaunchingHasFinishedBeforeEvents)
{
    const auto echo = launch(testApplication(QStringLiteral("Echo")));
    ASSERT_TRUE(echo);
    // Echo installs its "test" handlers when launching has finished: the
    // first event it is sent already finds them.
    AppleEvent reply;
    ASSERT_EQ(send(*echo, fourCharCode("test"), fourCharCode("reop"), &reply), noErr);
    EXPECT_EQ(reply.descriptorType, typeAppleEvent);
    AEDesc error;
    // Not finding an error number is the good outcome: the reply carries a result, not a failure.
    EXPECT_EQ(AEGetParamDesc(reply, keyErrorNumber, typeWildCard, error), errAEDescNotFound);
    EXPECT_EQ(directLong(reply), 0);

    // Two events, so that the answer 2 shows each one was counted; a mere flag would pass with
    // one.
    ASSERT_EQ(send(*echo, kCoreEventClass, kAEReopenApplication), noErr);
    ASSERT_EQ(send(*echo, kCoreEventClass, kAEReopenApplication), noErr);
    ASSERT_EQ(send(*echo, fourCharCode("test"), fourCharCode("reop"), &reply), noErr);
    EXPECT_EQ(directLong(reply), 2);
}

TEST_F(ApplicationMain, ReopenBringsTheApplicationToTheFront)
{
    const auto first = launch(testApplication(QStringLiteral("Echo")));
    const auto second = launch(testApplication(QStringLiteral("Echo Copy")));
    ASSERT_TRUE(first && second);
    // Goes to the application launched first, so being launched last cannot explain why it is in
    // front.
    ASSERT_EQ(send(*first, kCoreEventClass, kAEReopenApplication), noErr);
    ProcessSerialNumber front;
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    EXPECT_EQ(front, *first);
}

} // namespace
