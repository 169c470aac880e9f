/*
 * Pins the byte format of stored alias records from both sides: which records encode, which bytes
 * decode, and that one undoes the other. A sample record with a fixed identity goes through the
 * encoder, and its bytes are then compared with a literal, decoded again, cut short or altered.
 * The altering cases patch fixed offsets, so they mean what they say only while the layout pinned
 * by the stored-format test holds.
 */
#include "platform/files/AliasRecord.h"

#include <gtest/gtest.h>

namespace {

using platform::AliasRecord;
using platform::decodeAliasRecord;
using platform::encodeAliasRecord;
using platform::FileIdentity;

AliasRecord sampleRecord(const QByteArray &path = "/home/user/Applications/Frestle.app")
{
    // The device packs major 8 and minor 1 into its high and low 32 bits. The birth time is
    // 1700000000 seconds and 123456789 nanoseconds, which are 6553f100 and 075bcd15 in the stored
    // bytes.
    return {FileIdentity {0x0000000800000001, 0x1122334455667788, true, 1700000000, 123456789},
        NSFileType::Directory, path};
}

QByteArray encoded(const AliasRecord &record)
{
    // A record that does not encode comes back as an empty array after the failure is reported;
    // the decoder rejects that, so a caller's own check fails as well.
    const std::optional<QByteArray> bytes = encodeAliasRecord(record);
    EXPECT_TRUE(bytes.has_value()) << record.path.toStdString();
    return bytes.value_or(QByteArray());
}

// Numbers are stored big-endian. After the magic and the version come one byte of type (02, a
// directory) and one of flags (01, a birth time is present), then the identity. The path is a
// count of names, each name led by its length in bytes, so the accented name counts 5, not 4.
TEST(AliasRecord, StoredFormatIsFixed)
{
    // Aliases outlive the program that wrote them (login items keep them), so
    // the bytes of version 1 must never change.
    const QByteArray expected = QByteArray::fromHex(
        "89414c53" "0001" "02" "01"
        "0000000800000001" "1122334455667788" "000000006553f100" "075bcd15"
        "0002" "0003" "746d70" "0005" "636166c3a9");
    EXPECT_EQ(encoded(sampleRecord("/tmp/caf\xC3\xA9")).toHex(), expected.toHex());
}

TEST(AliasRecord, RecordsSurviveTheRoundTrip)
{
    // The root path has no names at all, and a record without a birth time must carry zeros in
    // both birth fields.
    AliasRecord withoutBirthTime = sampleRecord("/");
    withoutBirthTime.identity = {42, 7, false, 0, 0};
    withoutBirthTime.type = NSFileType::SymbolicLink;
    // Fifteen names of 255 bytes with their separators take 3840 bytes; the last name gets 4095 -
    // 3840 - 1 = 254, so the path reaches the limit exactly while no name exceeds 255.
    QByteArray longestPath;
    for (int i = 0; i < 15; ++i)
        longestPath += "/" + QByteArray(255, 'n');
    longestPath += "/" + QByteArray(4095 - longestPath.size() - 1, 'e');
    ASSERT_EQ(longestPath.size(), 4095);

    const AliasRecord records[] = {
        sampleRecord(),
        withoutBirthTime,
        sampleRecord("/with space/it's \"quoted\"/colon:name/\xE5\x90\x8D\xE5\x89\x8D"),
        sampleRecord("/" + QByteArray(255, 'n')),
        sampleRecord(longestPath),
    };
    for (const AliasRecord &record : records) {
        const std::optional<AliasRecord> decoded = decodeAliasRecord(encoded(record));
        ASSERT_TRUE(decoded.has_value()) << record.path.toStdString();
        EXPECT_EQ(*decoded, record);
    }
}

TEST(AliasRecord, RecordsTheFormatCannotHoldAreNotEncoded)
{
    // The seconds and nanoseconds stay set here while the flag says there are none; encoding that
    // would give one record two spellings.
    AliasRecord birthFieldsWithoutBirthTime = sampleRecord();
    birthFieldsWithoutBirthTime.identity.hasBirthTime = false;
    AliasRecord nanosecondsOutOfRange = sampleRecord();
    nanosecondsOutOfRange.identity.birthNanoseconds = 1000000000;
    AliasRecord unknownType = sampleRecord();
    unknownType.type = NSFileType(7);

    // The path with a NUL is built with its length, 8; without it the literal would end at the NUL
    // and leave the valid path "/nul/a".
    const AliasRecord records[] = {
        sampleRecord(""),
        sampleRecord("relative/path"),
        sampleRecord("/double//separator"),
        sampleRecord("/trailing/"),
        sampleRecord("/dot/./x"),
        sampleRecord("/dot/../x"),
        sampleRecord("/" + QByteArray(256, 'n')),
        sampleRecord("/" + QByteArray(2047, 'a') + "/" + QByteArray(2047, 'b')), // 4096 bytes
        sampleRecord("/not/utf8/\xFF"),
        sampleRecord(QByteArray("/nul/a\0b", 8)),
        birthFieldsWithoutBirthTime,
        nanosecondsOutOfRange,
        unknownType,
    };
    for (const AliasRecord &record : records)
        EXPECT_FALSE(encodeAliasRecord(record).has_value()) << record.path.toStdString();
}

TEST(AliasRecord, EveryTruncationIsRejected)
{
    // The sample takes 77 bytes: 38 up to the first name's length, then 6, 6, 14 and 13 for the
    // four names. A cut at 64 falls cleanly between two names, and only the stored count of 4
    // shows that one is missing.
    const QByteArray bytes = encoded(sampleRecord());
    for (qsizetype size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(decodeAliasRecord(bytes.first(size)).has_value()) << "size " << size;
}

TEST(AliasRecord, MalformedBytesAreRejected)
{
    // A valid record of "/ab/c" whose bytes each case alters.
    const QByteArray valid = encoded(sampleRecord("/ab/c"));
    ASSERT_TRUE(decodeAliasRecord(valid).has_value());
    // The fixed part takes 36 bytes. In the valid record the count 2 follows, then the length 2
    // and "ab", then the length 1 and "c", 45 bytes in all.
    const qsizetype countOffset = 36;
    const qsizetype firstLengthOffset = 38;
    const qsizetype firstNameOffset = 40;

    // Overwrites bytes without changing the size, so the fields behind the altered one keep their
    // offsets.
    const auto altered = [&valid](qsizetype offset, const QByteArray &replacement) {
        return QByteArray(valid).replace(offset, replacement.size(), replacement);
    };
    // Keeps the valid fixed part and replaces everything from the count on, so pathBytes must
    // begin with a count.
    const auto withPath = [&valid](const QByteArray &pathBytes) {
        return valid.first(36) + pathBytes;
    };
    // 0x0011 is the count 17. Each name is of legal length, so only the total of 17 * 256 bytes
    // breaks a rule.
    QByteArray tooLong = QByteArray::fromHex("0011");
    for (int i = 0; i < 17; ++i) // 17 components of 255 bytes: a path of 4352 bytes
        tooLong += QByteArray::fromHex("00ff") + QByteArray(255, 'x');

    // A NUL is passed as QByteArray(1, '\0'), since a "\0" literal would convert to an empty array
    // and alter nothing. The bytes c0af are an overlong spelling of "/", and eda080 encodes the
    // surrogate U+D800; 3b9aca00 is 1000000000, one more nanosecond than a second can hold.
    const struct {
        const char *fault;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"text", "just some text that is long enough to fill a header of an alias"},
        {"magic", altered(0, "\x88")},
        {"version 0", altered(4, QByteArray::fromHex("0000"))},
        {"version 2", altered(4, QByteArray::fromHex("0002"))},
        {"type out of range", altered(6, "\x07")},
        {"unknown flag", altered(7, "\x03")},
        {"nanoseconds out of range", altered(32, QByteArray::fromHex("3b9aca00"))},
        {"birth time without its flag", altered(7, QByteArray(1, '\0'))},
        {"huge count", altered(countOffset, QByteArray::fromHex("ffff"))},
        {"count beyond the components", altered(countOffset, QByteArray::fromHex("0003"))},
        {"component of length 0", altered(firstLengthOffset, QByteArray::fromHex("0000"))},
        {"component length beyond the end", altered(firstLengthOffset, QByteArray::fromHex("0100"))},
        {"component longer than 255", withPath(QByteArray::fromHex("00010100") + QByteArray(256, 'x'))},
        {"embedded NUL", altered(firstNameOffset, QByteArray(1, '\0'))},
        {"separator in a name", altered(firstNameOffset, "/")},
        {"dot", withPath(QByteArray::fromHex("0001" "0001") + ".")},
        {"dot dot", withPath(QByteArray::fromHex("0001" "0002") + "..")},
        {"invalid UTF-8", altered(firstNameOffset, "\xFF")},
        {"overlong UTF-8", withPath(QByteArray::fromHex("0001" "0002" "c0af"))},
        {"encoded surrogate", withPath(QByteArray::fromHex("0001" "0003" "eda080"))},
        {"path over 4095 bytes", withPath(tooLong)},
        {"trailing byte", valid + "x"},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(decodeAliasRecord(c.bytes).has_value()) << c.fault;
}

} // namespace
