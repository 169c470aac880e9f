/*
 * Sends events to a running Echo application, and once to the test process itself, and checks what
 * the waiting send and the send without a reply report. A failed send gives null or false, while
 * an error raised by the target arrives inside a reply that is itself valid. Echo is stopped and
 * continued with signals to show which of the two sends depends on the target being able to
 * answer.
 */
#include "aevt/AEVTSend.h"

#include "aevt/ProcessTargets.h"
#include "aevt/SendAndForget.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/processes/Processes.h"
#include "platform/testing/PrivateSessionTest.h"
#include "platform/testing/TestEvents.h"
#include "platform/testing/apps/EchoEvents.h"

#include <csignal>

namespace {

using platform::testing::directLong;
using platform::eventTo;
using platform::testing::isRunning;
using platform::testing::testApplication;


NSAppleEventDescriptorPtr event(const ProcessSerialNumber &psn, AEEventClass eventClass, AEEventID eventID)
{
    return NSAppleEventDescriptor::initWithAEDescNoCopy(eventTo(psn, eventClass, eventID));
}

// Gives 0 for a reply without an error number, the same value as noErr. The reply itself must not
// be null.
qint32 errorNumber(const NSAppleEventDescriptorPtr &reply)
{
    const NSAppleEventDescriptorPtr error = reply->paramDescriptorForKeyword(keyErrorNumber);
    return error ? error->int32Value() : 0;
}

// Each test gets an Echo of its own, so one test may stop or quit it without affecting the next.
// The serial number addresses events and the process ID is for signals.
class Sending : public platform::testing::PrivateSessionTest
{
protected:
    void SetUp() override
    {
        PrivateSessionTest::SetUp();
        const auto echo = launch(testApplication(QStringLiteral("Echo")));
        ASSERT_TRUE(echo);
        m_echo = *echo;
        ASSERT_EQ(GetProcessPID(&m_echo, &m_echoPid), noErr);
    }

    // A stopped process is on the bus but handles nothing until it goes on.
    void stopEcho() { ASSERT_EQ(::kill(m_echoPid, SIGSTOP), 0); }
    // Has to follow each stopEcho before Echo is expected to answer again; signals sent while it
    // is stopped don't replace this.
    void continueEcho() { ASSERT_EQ(::kill(m_echoPid, SIGCONT), 0); }

    ProcessSerialNumber m_echo;
    pid_t m_echoPid = 0;
};

TEST_F(Sending, WaitingSendReturnsTheReplyAsItCame)
{
    NSAppleEventDescriptorPtr echo = event(m_echo, kEchoEventClass, kEchoEventID);
    echo->setDescriptor(NSAppleEventDescriptor::descriptorWithInt32(42), keyDirectObject);
    const NSAppleEventDescriptorPtr reply = sendWithImmediateReply(echo);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->descriptorType(), typeAppleEvent);
    EXPECT_EQ(reply->paramDescriptorForKeyword(keyDirectObject)->int32Value(), 42);

    // The target's error is inside the reply; the send itself succeeded.
    const NSAppleEventDescriptorPtr refused = sendWithImmediateReply(event(m_echo, kEchoEventClass, fourCharCode("none")));
    // Echo has no handler for this ID, yet a reply comes back. A caller has to look for the error
    // number in it, since a reply alone does not mean the event was handled.
    ASSERT_TRUE(refused);
    EXPECT_EQ(errorNumber(refused), errAEEventNotHandled);
    EXPECT_EQ(refused->paramDescriptorForKeyword(keyDirectObject), nullptr);
}

TEST_F(Sending, WaitingSendGivesNilWhenTheSendFails)
{
    EXPECT_EQ(sendWithImmediateReply(nullptr), nullptr);
    EXPECT_EQ(sendWithImmediateReply(event({kNoProcess, kNoProcess}, kEchoEventClass, kEchoEventID)), nullptr);

    // The waiting send takes no timeout argument, so the default is shortened to 300 milliseconds
    // here to keep the wait for the stopped Echo brief. It is restored before the result is
    // checked, so the later sends have the usual time.
    qputenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS", "300");
    stopEcho();
    const NSAppleEventDescriptorPtr timedOut = sendWithImmediateReply(event(m_echo, kEchoEventClass, kEchoEventID));
    qunsetenv("FRESTLE_AE_DEFAULT_TIMEOUT_MS");
    EXPECT_EQ(timedOut, nullptr);
    // Echo must run again before the quit event below, which waits for a reply.
    continueEcho();

    ASSERT_TRUE(sendWithImmediateReply(event(m_echo, kCoreEventClass, kAEQuitApplication)));
    ASSERT_TRUE(waitUntil([&] { return !isRunning(m_echo); }));
    EXPECT_EQ(sendWithImmediateReply(event(m_echo, kEchoEventClass, kEchoEventID)), nullptr);
}

// The send returns while the target cannot handle anything; the target
// handles the event once it goes on.
TEST_F(Sending, SendAndForgetDoesNotWaitForTheTarget)
{
    stopEcho();
    EXPECT_TRUE(tnSend(event(m_echo, kCoreEventClass, kAEReopenApplication)));
    continueEcho();
    // This send returns no reply to wait for, so Echo is asked for its count of reopen events
    // until it answers 1. A count of 0 only means the event has not been handled yet.
    EXPECT_TRUE(waitUntil([&] {
        AppleEvent reply;
        return AESendMessage(eventTo(m_echo, kEchoEventClass, kReopenCountEventID), reply, kAEWaitReply,
                             kAEDefaultTimeout) == noErr
            && directLong(reply) == 1;
    }));

    ASSERT_TRUE(tnSend(event(m_echo, kCoreEventClass, kAEQuitApplication)));
    ASSERT_TRUE(waitUntil([&] { return !isRunning(m_echo); }));
    EXPECT_FALSE(tnSend(event(m_echo, kEchoEventClass, kEchoEventID)));
    EXPECT_FALSE(tnSend(nullptr));
}

TEST_F(Sending, OwnProcessAddressReachesTheSender)
{
    platform::serveAppleEvents();
    // The handler copies the direct object into the reply, whatever its type, and returns the
    // error if there is none. It has to be in place before the send, because this process waits
    // for its own answer.
    AEInstallEventHandler(kEchoEventClass, kEchoEventID, [](const AppleEvent &event, AppleEvent &reply) {
        AEDesc direct;
        if (const OSErr error = AEGetParamDesc(event, keyDirectObject, typeWildCard, direct))
            return error;
        return AEPutParamDesc(reply, keyDirectObject, direct);
    });
    const NSAppleEventDescriptorPtr self = tnDescriptorWithProcessSerialNumberSelf();
    ASSERT_TRUE(self);
    EXPECT_EQ(self->descriptorType(), typeProcessSerialNumber);
    NSAppleEventDescriptorPtr echo =
        NSAppleEventDescriptor::appleEventWithEventClass(kEchoEventClass, kEchoEventID, self, kAutoGenerateReturnID,
                                                         kAnyTransactionID);
    echo->setDescriptor(NSAppleEventDescriptor::descriptorWithInt32(7), keyDirectObject);
    const NSAppleEventDescriptorPtr reply = sendWithImmediateReply(echo);
    // The handler is removed before the first check that can end the test, so it doesn't stay
    // installed for later tests in the same process.
    AERemoveEventHandler(kEchoEventClass, kEchoEventID);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->paramDescriptorForKeyword(keyDirectObject)->int32Value(), 7);
}

} // namespace
