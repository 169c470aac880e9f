/*
 * Checks the packed 64-bit form of process serial numbers and the calls that use it to find,
 * activate and quit applications. The packing tests need no running processes, while the others
 * launch test applications in a private session. There a launched serial number is packed, handed
 * to the helper, and the outcome is compared with what the session then reports.
 */
#include "helpers/TNAppUtils/ProcessSerialNumbers.h"

#include "platform/bus/SerialNumbers.h"
#include "platform/processes/Processes.h"
#include "platform/testing/PrivateSessionTest.h"
#include "platform/testing/TestEvents.h"

#include <QtEndian>

#include <cstring>

namespace {

using namespace TNAppUtils;
using platform::testing::isRunning;
using platform::testing::testApplication;

// The packed value is the serial number's memory image: highLongOfPSN in the
// low half on a little-endian machine, in the high half on a big-endian one.
TEST(PackedSerialNumber, KeepsTheEightBytesInMachineOrder)
{
    const ProcessSerialNumber cases[] = {{0, 0}, {0, 2}, {1, 42}, {0x12345678, 0x9ABCDEF0}, {0xFFFFFFFF, 1}};
    for (const ProcessSerialNumber &psn : cases) {
        const PackedSerialNumber packed = QFAProcessSerialNumber(psn);
        // Widened to 64 bits before the shift, since shifting a 32-bit value by 32 is undefined.
        // On a little-endian machine {1, 42} gives 1 + 42 * 2^32 = 180388626433.
        const quint64 high = psn.highLongOfPSN;
        const quint64 low = psn.lowLongOfPSN;
        const quint64 expected =
            QSysInfo::ByteOrder == QSysInfo::LittleEndian ? high | (low << 32) : (high << 32) | low;
        EXPECT_EQ(packed, expected) << psn.highLongOfPSN << "," << psn.lowLongOfPSN;
        // Compares the raw bytes as well, which needs the packed value and the struct to have the
        // same size.
        EXPECT_EQ(std::memcmp(&packed, &psn, sizeof psn), 0);
        EXPECT_EQ(platform::unpackSerialNumber(packed), psn);
    }
}

// An empty optional has to give false from both calls. No session is set up for this test.
TEST(PackedSerialNumber, NilIsRefused)
{
    EXPECT_FALSE(QFAProcessSerialNumberSetFront(std::nullopt));
    EXPECT_FALSE(QFAProcessSerialNumberQuit(std::nullopt));
}

class ProcessSerialNumbers : public platform::testing::PrivateSessionTest
{
};

TEST_F(ProcessSerialNumbers, CurrentFrontAndFinder)
{
    ProcessSerialNumber current;
    ASSERT_EQ(GetCurrentProcess(&current), noErr);
    EXPECT_EQ(QFAProcessSerialNumberGetCurrent(), QFAProcessSerialNumber(current));

    // Before the launch there is no such process, so the lookup has to come back empty. This must
    // stay ahead of the launches below.
    EXPECT_EQ(QFAProcessSerialNumberGetFinder(), std::nullopt);
    const auto first = launch(testApplication(QStringLiteral("Test Finder")));
    const auto second = launch(testApplication(QStringLiteral("Test Finder")));
    ASSERT_TRUE(first && second);
    // With two running instances of the same application, the one launched first is reported.
    EXPECT_EQ(QFAProcessSerialNumberGetFinder(), QFAProcessSerialNumber(*first));

    ASSERT_TRUE(QFAProcessSerialNumberSetFront(QFAProcessSerialNumber(*first)));
    // The change of the front process is waited for, not expected at once. Going to the second
    // process afterwards shows that the value follows the request.
    EXPECT_TRUE(waitUntil([&] { return QFAProcessSerialNumberGetFront() == QFAProcessSerialNumber(*first); }));
    ASSERT_TRUE(QFAProcessSerialNumberSetFront(QFAProcessSerialNumber(*second)));
    EXPECT_TRUE(waitUntil([&] { return QFAProcessSerialNumberGetFront() == QFAProcessSerialNumber(*second); }));
}

TEST_F(ProcessSerialNumbers, QuitWaitsUntilTheProcessHasGone)
{
    const auto echo = launch(testApplication(QStringLiteral("Echo")));
    ASSERT_TRUE(echo);
    EXPECT_TRUE(QFAProcessSerialNumberQuit(QFAProcessSerialNumber(*echo)));
    // Checked without waiting: when the quit call returns true, the process must already be gone.
    EXPECT_FALSE(isRunning(*echo));
    // Gone: the send fails, so there is nothing to wait for.
    EXPECT_FALSE(QFASendQuitEvent(&*echo));
    EXPECT_FALSE(QFAProcessSerialNumberQuit(QFAProcessSerialNumber(*echo)));
}

// The application answers the quit event and stays: the send succeeded,
// the quit did not.
TEST_F(ProcessSerialNumbers, QuitOfAnApplicationThatStaysFails)
{
    const auto stays = launch(testApplication(QStringLiteral("Frestle Stays")));
    ASSERT_TRUE(stays);
    // The first quit event leaves the application running, so the quit call in the next step again
    // meets a live process.
    EXPECT_TRUE(QFASendQuitEvent(&*stays));
    EXPECT_FALSE(QFAProcessSerialNumberQuit(QFAProcessSerialNumber(*stays)));
    // Tells this failure apart from the one for a process that has already gone, where the quit
    // call returns false too.
    EXPECT_TRUE(isRunning(*stays));
}

} // namespace
