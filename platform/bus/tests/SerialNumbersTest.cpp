/*
 * Checks the conversions between bus names and serial numbers in both directions, the refusal of
 * names that yield none, the ordering, and the two 64-bit forms.
 */
#include "platform/bus/SerialNumbers.h"

#include <gtest/gtest.h>

namespace {

using platform::serialNumberOfBusName;

TEST(SerialNumbers, UniqueBusNamesMapBothWays)
{
    // The third case holds the largest 32-bit minor number; one more is refused in the next test.
    const std::pair<QString, ProcessSerialNumber> cases[] = {
        {QStringLiteral(":1.0"), {1, 0}},
        {QStringLiteral(":1.2"), {1, 2}},
        {QStringLiteral(":1.4294967295"), {1, 4294967295u}},
        {QStringLiteral(":7.42"), {7, 42}},
    };
    for (const auto &[name, psn] : cases) {
        EXPECT_EQ(serialNumberOfBusName(name), psn) << qPrintable(name);
        EXPECT_EQ(platform::busNameOfSerialNumber(psn), name);
    }
}

TEST(SerialNumbers, OtherNamesAreNoSerialNumbers)
{
    // A major number of 0 would give {0, 0} or {0, 2}, which mean no process
    // and the caller.
    for (const char *name : {"org.frestle.Application.U1_2", ":0.0", ":0.2", ":1", ":1.", ":.5", ":1.2.3", ":1.-2",
                             ":1.4294967296", ":a.b", ""})
        EXPECT_EQ(serialNumberOfBusName(QString::fromLatin1(name)), std::nullopt) << name;
}

TEST(SerialNumbers, ConnectionOrderComparesMajorFirst)
{
    // As text "10" would sort before "9", so this pair shows that the numbers are compared by
    // value.
    EXPECT_TRUE(platform::connectionOrder({1, 9}, {1, 10}) < 0);
    // The major number decides even against the largest minor number.
    EXPECT_TRUE(platform::connectionOrder({1, 4294967295u}, {2, 0}) < 0);
    EXPECT_TRUE(platform::connectionOrder({3, 3}, {3, 3}) == 0);
}

TEST(SerialNumbers, PackedNumberIsTheMemoryImage)
{
    // All eight bytes differ, so swapped halves or bytes would show.
    const ProcessSerialNumber psn{0x01020304, 0xA0B0C0D0};
    const quint64 packed = platform::packSerialNumber(psn);
    // On a little-endian machine the first member lies at the lowest addresses and so becomes the
    // lower half of the packed number.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        EXPECT_EQ(packed, 0xA0B0C0D001020304ull);
    else
        EXPECT_EQ(packed, 0x01020304A0B0C0D0ull);
    EXPECT_EQ(platform::unpackSerialNumber(packed), psn);
    // The "ParentPSN" form puts highLongOfPSN in the upper half on any machine.
    EXPECT_EQ(platform::serialNumberValue(psn), 0x01020304A0B0C0D0ull);
    EXPECT_EQ(platform::serialNumberFromValue(0x01020304A0B0C0D0ull), psn);
}

} // namespace
