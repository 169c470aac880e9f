/*
 * Launches small test applications in a private session and compares the Finder lookup, the
 * Finder's address and the events built for it with the serial numbers the launches returned. The
 * lookup walks the running processes, the address carries the serial number it found, and a new
 * event carries that address, so one missing Finder shows at every stage up to the send. Launch
 * order matters, because the first match in the walk is taken.
 */
#include "aevt/ProcessTargets.h"

#include "aevt/SendAndForget.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/testing/PrivateSessionTest.h"
#include "platform/testing/TestEvents.h"

namespace {

using platform::eventTo;
using platform::testing::isRunning;
using platform::testing::processWalk;
using platform::testing::testApplication;

class ProcessTargets : public platform::testing::PrivateSessionTest
{
protected:
    std::optional<ProcessSerialNumber> launchFinder() { return launch(testApplication(QStringLiteral("Test Finder"))); }
};

// Gives the serial number's bytes as they lie in memory, which is the form the address
// descriptor's data must have for the comparisons to hold.
QByteArray bytesOf(const ProcessSerialNumber &psn)
{
    return QByteArray(reinterpret_cast<const char *>(&psn), sizeof psn);
}

// Other applications run, none is the Finder: the walk ends without one, and
// the Finder's address and events have no target.
TEST_F(ProcessTargets, WithoutFinderThereIsNoFinderAddress)
{
    ASSERT_TRUE(launch(testApplication(QStringLiteral("Echo"))));
    const auto lookalike = launch(testApplication(QStringLiteral("Finder Lookalike")));
    ASSERT_TRUE(lookalike);

    ProcessSerialNumber psn{7, 7};
    EXPECT_FALSE(FinderProcessLookup(&psn));
    // The identifier differs from the Finder's only in the case of a letter.
    EXPECT_FALSE(IsFinderProcess(*lookalike));
    EXPECT_EQ(tnDescriptorWithProcessSerialNumberFinder(), nullptr);

    // Without a Finder the event is still built, with a null descriptor as its address. A caller
    // therefore learns of the missing target from the result of the send, not from a null event.
    const NSAppleEventDescriptorPtr update = tnFinderAppleEventWithEventID(fourCharCode("fupd"));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->attributeDescriptorForKeyword(keyAddressAttr)->descriptorType(), typeNull);
    EXPECT_FALSE(tnSend(update));
}

TEST_F(ProcessTargets, FirstFinderInTheWalkIsTaken)
{
    ASSERT_TRUE(launch(testApplication(QStringLiteral("Echo"))));
    const auto first = launchFinder();
    const auto second = launchFinder();
    ASSERT_TRUE(first && second);
    const QList<ProcessSerialNumber> walk = processWalk();
    // The walk's order is confirmed first; otherwise finding the first Finder would say nothing
    // about which of two matches the lookup prefers.
    ASSERT_LT(walk.indexOf(*first), walk.indexOf(*second));

    ProcessSerialNumber found;
    ASSERT_TRUE(FinderProcessLookup(&found));
    EXPECT_EQ(found, *first);
    // The second process counts as a Finder as well, so the lookup passes it over for its place in
    // the walk alone.
    EXPECT_TRUE(IsFinderProcess(*second));

    const NSAppleEventDescriptorPtr address = tnDescriptorWithProcessSerialNumberFinder();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->descriptorType(), typeProcessSerialNumber);
    EXPECT_EQ(address->data(), bytesOf(*first));

    const NSAppleEventDescriptorPtr update = tnFinderAppleEventWithEventID(fourCharCode("fupd"));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->eventClass(), fourCharCode("fndr"));
    EXPECT_EQ(update->eventID(), fourCharCode("fupd"));
    EXPECT_EQ(update->returnID(), kAutoGenerateReturnID);
    EXPECT_EQ(update->transactionID(), kAnyTransactionID);
    EXPECT_EQ(update->attributeDescriptorForKeyword(keyAddressAttr)->data(), bytesOf(*first));
    // The address is an attribute and is not counted among the items; a new event has no
    // parameters yet.
    EXPECT_EQ(update->numberOfItems(), 0);
}

// A serial number kept across a relaunch names no process: the bus never
// hands out a name twice.
TEST_F(ProcessTargets, RelaunchedFinderHasANewSerialNumber)
{
    const auto old = launchFinder();
    ASSERT_TRUE(old);
    ProcessSerialNumber found;
    ASSERT_TRUE(FinderProcessLookup(&found));
    ASSERT_EQ(found, *old);

    AppleEvent reply;
    ASSERT_EQ(AESendMessage(eventTo(*old, kCoreEventClass, kAEQuitApplication), reply, kAEWaitReply,
                            kAEDefaultTimeout),
              noErr);
    // The reply to the quit event can arrive before the process has ended. Launching only after it
    // is gone keeps the old Finder from being the first match in the walk.
    ASSERT_TRUE(waitUntil([&] { return !isRunning(*old); }));
    const auto relaunched = launchFinder();
    ASSERT_TRUE(relaunched);

    EXPECT_FALSE(IsFinderProcess(*old));
    EXPECT_TRUE(IsFinderProcess(*relaunched));
    ASSERT_TRUE(FinderProcessLookup(&found));
    EXPECT_EQ(found, *relaunched);
}

} // namespace
