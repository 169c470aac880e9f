/*
 * Tests the reading and rewriting of AppleDouble companion files and of the resource forks they
 * carry. AppleDouble input is laid out byte by byte here, independently of the encoder, so the
 * decoder is held to the format and not just to its counterpart; resource forks start from the
 * encoder's output. The refusal tests take bytes known to decode and damage one thing at a time.
 * They compute positions from the layout, so a change in the entries of a sample moves the offsets
 * they patch.
 */
#include "platform/files/AppleDouble.h"
#include "platform/files/ResourceFork.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

using platform::AppleDouble;
using platform::AppleDoubleChange;
using platform::Resource;

// Appends the value big-endian, whatever the byte order of the host.
void append32(QByteArray &bytes, quint32 value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 4);
}

// An AppleDouble file laid out by hand: header, descriptors, then entries.
QByteArray handMade(const std::vector<std::pair<quint32, QByteArray>> &entries)
{
    // The header is 26 bytes: magic, version, 16 bytes of filler and a 2-byte count. Each
    // descriptor adds 12 for id, offset and length, so with two entries the first data starts at
    // 26 + 24 = 50. Ids and sizes are not checked, which is what lets the tests build invalid
    // files.
    QByteArray file;
    append32(file, 0x00051607);
    append32(file, 0x00020000);
    file.append(16, ' ');
    file.append(char(entries.size() >> 8));
    file.append(char(entries.size() & 0xFF));
    quint32 offset = quint32(26 + entries.size() * 12);
    for (const auto &[id, data] : entries) {
        append32(file, id);
        append32(file, offset);
        append32(file, quint32(data.size()));
        offset += quint32(data.size());
    }
    for (const auto &entry : entries)
        file.append(entry.second);
    return file;
}

TEST(AppleDouble, ReadsWhatAMacWritesAndKeepsItsOwnBytesInPlace)
{
    // A Mac's companion: Finder information grown by its own attribute data
    // (offsets inside point into it), the fork last.
    QByteArray finderInfo(32, '\0');
    finderInfo[8] = 0x04;
    // With these 64 bytes the Finder entry is 96 long, of which finderInfo() returns only the
    // first 32. It runs from 50 to 146, where the fork begins.
    const QByteArray macExtra = QByteArray("ATTR") + QByteArray(60, '\x5A');
    const QByteArray original = handMade({{9, finderInfo + macExtra}, {2, "old fork"}});
    const std::optional<AppleDouble> decoded = platform::decodeAppleDouble(original);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->finderInfo(), finderInfo);
    EXPECT_EQ(decoded->resourceFork(), QByteArray("old fork"));

    // The new fork is longer than the old one. It can grow without moving anything because it is
    // the last entry.
    AppleDoubleChange change;
    change.resourceFork = QByteArray("a new and longer resource fork");
    QByteArray newInfo(32, '\0');
    newInfo[9] = 0x01;
    change.finderInfo = newInfo;
    const QByteArray rewritten = platform::encodeAppleDouble(platform::changedAppleDouble(*decoded, change));
    // The fork starts where it did, and the Mac's bytes lie where they were.
    const auto forkOffsetIn = [](const QByteArray &file) { return qFromBigEndian<quint32>(file.constData() + 26 + 12 + 4); };
    // The offset is read from the second descriptor: 26 for the header, 12 for the first
    // descriptor and 4 for the id. It must still be 146.
    EXPECT_EQ(forkOffsetIn(rewritten), forkOffsetIn(original));
    // The extra bytes start at 26 + 24 + 32 = 82, right behind the Finder information that was
    // replaced.
    EXPECT_EQ(rewritten.mid(26 + 24 + 32, macExtra.size()), macExtra);
    const std::optional<AppleDouble> again = platform::decodeAppleDouble(rewritten);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->finderInfo(), newInfo);
    EXPECT_EQ(again->resourceFork(), *change.resourceFork);
    EXPECT_EQ(again->entry(9)->data.mid(32), macExtra);
}

TEST(AppleDouble, ANewCompanionHoldsItsEntriesWithTheForkLast)
{
    AppleDoubleChange change;
    change.resourceFork = QByteArray("fork");
    change.finderInfo = QByteArray(32, '\7');
    // Changing a default AppleDouble is how a companion is made where none existed.
    const AppleDouble made = platform::changedAppleDouble({}, change);
    const std::optional<AppleDouble> decoded = platform::decodeAppleDouble(platform::encodeAppleDouble(made));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->entries.size(), 2u);
    EXPECT_EQ(decoded->entries.back().id, platform::kAppleDoubleResourceForkID);
    EXPECT_TRUE(decoded->hasFinderInfo());
    EXPECT_FALSE(decoded->isEmpty());

    // Both fields are set, but to empty arrays, which removes the entries; nothing is left and the
    // companion counts as empty.
    AppleDoubleChange clear;
    clear.resourceFork = QByteArray();
    clear.finderInfo = QByteArray();
    EXPECT_TRUE(platform::changedAppleDouble(*decoded, clear).isEmpty());
}

TEST(AppleDouble, AnythingMalformedIsRefused)
{
    // This file has 26 + 24 + 32 + 4 = 86 bytes. The fork's descriptor starts at 38, with its
    // offset at 42 and its length at 46.
    const QByteArray good = handMade({{9, QByteArray(32, '\0')}, {2, "fork"}});
    ASSERT_TRUE(platform::decodeAppleDouble(good).has_value());

    QByteArray badMagic = good;
    badMagic[3] = 0x08;
    QByteArray badVersion = good;
    badVersion[5] = 0x03;
    // An offset of 86 alone is still the end of the file; the length of 1 makes the entry end at
    // 87.
    QByteArray outside = good;
    qToBigEndian(quint32(good.size()), outside.data() + 26 + 12 + 4); // the fork starts at the end...
    qToBigEndian(quint32(1), outside.data() + 26 + 12 + 8); // ...and runs past it
    QByteArray tooMany = good;
    // The count becomes 0x7F02, or 32514 entries, whose descriptors alone would need 390168 bytes.
    tooMany[24] = 0x7F;
    const QByteArray twice = handMade({{2, "a"}, {2, "b"}});
    const QByteArray zeroID = handMade({{0, "a"}});
    // Cutting at 40 leaves the header and the first descriptor whole and only 2 bytes of the
    // second.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"short header", good.left(20)},
        {"another magic", badMagic},
        {"another version", badVersion},
        {"an entry outside the file", outside},
        {"more entries than bytes", tooMany},
        {"one id twice", twice},
        {"id zero", zeroID},
        {"descriptors cut off", good.left(40)},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(platform::decodeAppleDouble(c.bytes).has_value()) << c.what;
}

TEST(ResourceFork, ResourcesGoInAndComeOutAsTheyWere)
{
    // The samples cover a negative id, whose sign must survive its 16-bit field, resources with
    // and without a name, and one with no data. The two of one type are kept apart by another
    // type, so that the decoded order shows the grouping.
    const std::vector<Resource> resources = {
        {fourCharCode("icns"), -16455, {}, 0, QByteArray("family bytes")},
        {fourCharCode("alis"), 0, "alias name", 0x20, QByteArray(300, '\x11')},
        {fourCharCode("icns"), 128, "second", 0, QByteArray()},
    };
    const std::optional<QByteArray> fork = platform::encodeResourceFork(resources);
    ASSERT_TRUE(fork.has_value());
    const std::optional<std::vector<Resource>> decoded = platform::decodeResourceFork(*fork);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 3u);
    // Grouped by type in order of first appearance.
    EXPECT_EQ((*decoded)[0], resources[0]);
    EXPECT_EQ((*decoded)[1], resources[2]);
    EXPECT_EQ((*decoded)[2], resources[1]);
    EXPECT_EQ(platform::resourceInFork(*fork, fourCharCode("alis"), 0), resources[1].data);
    EXPECT_FALSE(platform::resourceInFork(*fork, fourCharCode("alis"), 1).has_value());
    EXPECT_TRUE(platform::decodeResourceFork(QByteArray())->empty()) << "an empty fork holds nothing";
    EXPECT_FALSE(platform::encodeResourceFork({resources[0], resources[0]}).has_value()) << "one of a type and id";
}

TEST(ResourceFork, AnyOffsetOrLengthOutsideTheForkIsRefused)
{
    // With a single type and a single resource, each table has one entry at a fixed distance from
    // the start of the map.
    const std::optional<QByteArray> good = platform::encodeResourceFork({{fourCharCode("icns"), -16455, "n", 0, "data"}});
    ASSERT_TRUE(good.has_value());
    // The fork's header holds four 32-bit numbers: data offset, map offset, data length and map
    // length.
    const quint32 mapOffset = qFromBigEndian<quint32>(good->constData() + 4);
    // Overwrites 4 bytes, or 2 for any other width, in a copy of the good fork; its size stays the
    // same.
    const auto patched = [&](qsizetype offset, quint32 value, int width) {
        QByteArray bytes = *good;
        if (width == 4)
            qToBigEndian(value, bytes.data() + offset);
        else
            qToBigEndian(quint16(value), bytes.data() + offset);
        return bytes;
    };
    // In the map, the type list's offset is at 24 and the number of types less one at 28. The type
    // entry of 8 bytes follows at 30, with its resource count less one at 34. The resource's entry
    // starts at 38: id, name offset at 40, then at 42 one attribute byte and a 24-bit data offset.
    // Writing 0x00FFFFF0 there clears the attributes and sends the data far outside.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"data past the end", patched(8, 0x7FFFFFFF, 4)},
        {"map past the end", patched(12, 0x7FFFFFFF, 4)},
        {"map too short", patched(12, 10, 4)},
        {"type list outside the map", patched(mapOffset + 24, 0xFFF0, 2)},
        {"too many types", patched(mapOffset + 28, 0x7000, 2)},
        {"too many resources", patched(mapOffset + 28 + 2 + 4, 0x7000, 2)},
        {"resource data outside", patched(mapOffset + 28 + 2 + 8 + 4, 0x00FFFFF0, 4)},
        {"name outside", patched(mapOffset + 28 + 2 + 8 + 2, 0x7000, 2)},
        {"header only", good->left(16)},
        {"cut short", good->left(good->size() - 1)},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(platform::decodeResourceFork(c.bytes).has_value()) << c.what;
}

} // namespace
