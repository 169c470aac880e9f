/*
 * Pins down the flattened form of descriptors in both directions. Descriptors built through the
 * data model go through AEFlattenDesc and AEUnflattenDesc and must come back equal, while messages
 * written by hand give exact control over counts and lengths, for checking the byte layout and for
 * input that must be refused. Refusals report errAECorruptData, and output filled beforehand must
 * stay as it was. The limits on nesting and total size hold for flattening and unflattening alike,
 * and the memory spent on decoding is measured against the message's size.
 */
#include "platform/appleevents/AEFlatten.h"

#include "platform/appleevents/AECoercion.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/testing/HeapPeak.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <algorithm>

namespace {

using platform::testing::peakHeapGrowth;

AEDesc dataDesc(DescType type, QByteArrayView bytes)
{
    AEDesc desc;
    EXPECT_EQ(AECreateDesc(type, bytes, desc), noErr);
    return desc;
}

template <typename Value>
AEDesc valueDesc(DescType type, Value value)
{
    return dataDesc(type, QByteArrayView(reinterpret_cast<const char *>(&value), sizeof value));
}

AEDesc listOf(std::initializer_list<AEDesc> items)
{
    AEDesc list;
    AECreateList(false, list);
    for (const AEDesc &item : items)
        AEPutDesc(list, 0, item);
    return list;
}

// Entries go in while the descriptor is still a plain record, and the type is changed afterwards.
// AEPutParamDesc thus works on a typeAERecord whatever type is asked for, and the entries are
// untouched by the change.
AEDesc recordOf(DescType type, std::initializer_list<AEKeyDesc> entries)
{
    AEDesc record;
    AECreateList(true, record);
    for (const AEKeyDesc &entry : entries)
        AEPutParamDesc(record, entry.descKey, entry.descContent);
    record.descriptorType = type;
    return record;
}

// The depth counts the innermost null descriptor too: 1 gives just the null descriptor, 3 gives a
// list holding a list holding it. With kAEDescriptorDepthLimit the null descriptor therefore sits
// on the last level allowed.
AEDesc nestedLists(int depth)
{
    AEDesc desc;
    for (int level = 1; level < depth; ++level)
        desc = listOf({desc});
    return desc;
}

// Builds messages byte by byte, big-endian like the wire form.
class Message {
public:
    Message &header(quint16 version = 1) { return text("AEDF").u16(version); }
    // Appends the characters up to the terminating zero, with no length in front. A code of four
    // characters written this way gives the same bytes as its DescType through u32, since the
    // integer goes out highest byte first.
    Message &text(const char *characters) { m_bytes.append(characters); return *this; }
    Message &u8(quint8 value) { return integer(value); }
    Message &u16(quint16 value) { return integer(value); }
    Message &u32(quint32 value) { return integer(value); }
    Message &bytes(const QByteArray &bytes) { m_bytes.append(bytes); return *this; }
    // A descriptor header: kind and type.
    Message &desc(quint8 kind, DescType type) { return u8(kind).u32(type); }
    qsizetype size() const { return m_bytes.size(); }
    operator QByteArray() const { return m_bytes; }

private:
    // The width written is that of the parameter's type, which is why u8, u16 and u32 fix it
    // first; u16(1) adds 00 01 and u32(1) adds 00 00 00 01.
    template <typename Integer>
    Message &integer(Integer value)
    {
        char bytes[sizeof value];
        qToBigEndian(value, bytes);
        m_bytes.append(bytes, sizeof bytes);
        return *this;
    }

    QByteArray m_bytes;
};

AEDesc sampleEvent()
{
    const ProcessSerialNumber finder{0, 4711};
    const AEDesc target = valueDesc(typeProcessSerialNumber, finder);
    AEDesc event;
    EXPECT_EQ(AECreateAppleEvent(fourCharCode("core"), fourCharCode("setd"), &target, 1234, 77, event), noErr);
    AEPutParamDesc(event, fourCharCode("data"), valueDesc(typeSInt32, qint32(-5)));
    AEPutParamDesc(event, keyDirectObject,
                   recordOf(typeObjectSpecifier, {{fourCharCode("want"), valueDesc(typeType, fourCharCode("prop"))},
                                                  {fourCharCode("from"), listOf({AEDesc{}, AEDesc{}})}}));
    return event;
}

TEST(AEFlatten, RoundTripKeepsEveryKindOfDescriptor)
{
    AEDesc noTarget;
    AECreateAppleEvent(fourCharCode("ascr"), fourCharCode("psbr"), nullptr, kAutoGenerateReturnID,
                       kAnyTransactionID, noTarget);
    const QString text = QStringLiteral("Fenster \u00e4 \U0001F600");
    // The smallest long is spelled -2147483647 - 1 because 2147483648 does not fit an int, so
    // negating that literal would not be an int expression. The qdrt bytes carry an explicit
    // length of 8, as they contain zeros that would end a C string.
    const struct {
        const char *name;
        AEDesc desc;
    } cases[] = {
        {"null", AEDesc{}},
        {"type", valueDesc(typeType, fourCharCode("cwin"))},
        {"enum", valueDesc(typeEnumerated, fourCharCode("clvw"))},
        {"long", valueDesc(typeSInt32, qint32(-2147483647 - 1))},
        {"utxt", dataDesc(typeUnicodeText, platform::unicodeTextData(text))},
        {"furl", dataDesc(typeFileURL, "file:///tmp/a%20b/")},
        {"raw data", dataDesc(fourCharCode("qdrt"), QByteArray("\x00\x16\x00\x00\x01\x90\x02\x58", 8))},
        {"psn", valueDesc(typeProcessSerialNumber, ProcessSerialNumber{1, 2})},
        {"empty list", listOf({})},
        {"list", listOf({valueDesc(typeSInt32, 1), AEDesc{}, listOf({valueDesc(typeSInt32, 2)})})},
        {"empty record", recordOf(typeAERecord, {})},
        {"record", recordOf(typeAERecord, {{fourCharCode("pnam"), dataDesc(typeUnicodeText, platform::unicodeTextData("x"))},
                                           {fourCharCode("ptsz"), valueDesc(typeSInt32, 3)}})},
        {"coerced record", recordOf(typeObjectSpecifier, {{fourCharCode("form"), valueDesc(typeEnumerated, fourCharCode("prop"))}})},
        {"event", sampleEvent()},
        {"event without target", noTarget},
        {"deepest nesting", nestedLists(platform::kAEDescriptorDepthLimit)},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QByteArray flat;
        ASSERT_EQ(AEFlattenDesc(testCase.desc, flat), noErr);
        AEDesc back;
        ASSERT_EQ(AEUnflattenDesc(flat, back), noErr);
        EXPECT_EQ(back, testCase.desc);
    }
}

// The layout is what two processes agree on; pin it down byte for byte.
TEST(AEFlatten, LayoutIsVersionedAndBigEndian)
{
    // The address bytes are copied as they lie in memory, so the expected message appends this
    // same array rather than two big-endian integers.
    const ProcessSerialNumber self{0, 2};
    const QByteArrayView psnBytes(reinterpret_cast<const char *>(&self), sizeof self);
    const AEDesc target = dataDesc(typeProcessSerialNumber, psnBytes);
    AEDesc event;
    AECreateAppleEvent(fourCharCode("core"), fourCharCode("getd"), &target, -1, 0x01020304, event);
    AEPutParamDesc(event, keyDirectObject, recordOf(fourCharCode("obj "), {{fourCharCode("want"), listOf({})}}));

    // The kind byte follows the structure and not the type: the object specifier is written as
    // kind 2 like a plain record, with its own type next to it. Return ID -1 becomes FF FF, the
    // serial number is preceded by its length of 8, and the final list ends with a count of 0 and
    // no items.
    const QByteArray expected = Message()
                                    .header()
                                    .desc(3, typeAppleEvent)
                                    .text("core").text("getd").u16(0xFFFF).u32(0x01020304)
                                    .text("psn ").u32(8).bytes(psnBytes.toByteArray())
                                    .u32(1).text("----")
                                    .desc(2, typeObjectSpecifier).u32(1).text("want")
                                    .desc(1, typeAEList).u32(0);
    QByteArray flat;
    ASSERT_EQ(AEFlattenDesc(event, flat), noErr);
    EXPECT_EQ(flat.toHex(' '), expected.toHex(' '));
}

TEST(AEFlatten, RejectsMalformedMessages)
{
    const QByteArray nullDesc = Message().desc(0, typeNull).u32(0);
    // Writes the list headers in a loop, depth - 1 of them with one item each, then the null
    // descriptor. Even 100000 levels need no nested AEDesc on the test's side.
    auto nested = [](int depth) {
        Message message;
        message.header();
        for (int level = 1; level < depth; ++level)
            message.desc(1, typeAEList).u32(1);
        return QByteArray(message.desc(0, typeNull).u32(0));
    };
    // Some cases miss by a single byte. The list claiming three items has 18 bytes of null
    // descriptors and 8 more, 26 where 27 are needed. The event address claims nine of the twelve
    // bytes that follow, which leaves three for the four-byte parameter count. The length of
    // 0xFFFFFFFF and the huge counts would expose size arithmetic that wraps around in 32 bits.
    const struct {
        const char *name;
        QByteArray message;
    } cases[] = {
        {"empty", QByteArray()},
        {"magic only", Message().text("AEDF")},
        {"wrong magic", Message().text("AEDG").u16(1).bytes(nullDesc)},
        {"older version", Message().header(0).bytes(nullDesc)},
        {"newer version", Message().header(2).bytes(nullDesc)},
        {"header without descriptor", Message().header()},
        {"unknown kind", Message().header().desc(4, typeNull).u32(0)},
        {"kind far out of range", Message().header().desc(0xFF, typeNull).u32(0)},
        {"truncated type", Message().header().u8(0).u16(0x6E75)},
        {"data length past the end", Message().header().desc(0, typeSInt32).u32(5).u32(7)},
        {"data length at maximum", Message().header().desc(0, typeSInt32).u32(0xFFFFFFFF).u32(7)},
        {"list shorter than its count", Message().header().desc(1, typeAEList).u32(2).bytes(nullDesc)},
        {"list count larger than the bytes allow", Message().header().desc(1, typeAEList).u32(3).bytes(nullDesc).bytes(nullDesc).u32(0).u32(0)},
        {"huge list count", Message().header().desc(1, typeAEList).u32(0xFFFFFFFF).bytes(nullDesc)},
        {"huge record count", Message().header().desc(2, typeAERecord).u32(0x7FFFFFFF).text("pnam").bytes(nullDesc)},
        {"record entry without value", Message().header().desc(2, typeAERecord).u32(1).text("pnam")},
        {"event cut after its class", Message().header().desc(3, typeAppleEvent).text("core")},
        {"event address past the end", Message().header().desc(3, typeAppleEvent).text("core").text("getd").u16(0).u32(0).text("psn ").u32(9).u32(0).u32(2).u32(0)},
        {"event with huge parameter count", Message().header().desc(3, typeAppleEvent).text("core").text("getd").u16(0).u32(0).text("null").u32(0).u32(0x10000000)},
        {"trailing garbage", Message().header().bytes(nullDesc).u8(0)},
        {"two descriptors", Message().header().bytes(nullDesc).bytes(nullDesc)},
        {"nesting one too deep", nested(platform::kAEDescriptorDepthLimit + 1)},
        {"nesting far too deep", nested(100000)},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A descriptor with a value in it shows whether a rejected message touched the output.
        AEDesc result = valueDesc(typeSInt32, qint32(42));
        const AEDesc before = result;
        EXPECT_EQ(AEUnflattenDesc(testCase.message, result), errAECorruptData);
        EXPECT_EQ(result, before);
    }
    // The deepest nesting allowed still reads, so the case above is the limit.
    AEDesc deepest;
    EXPECT_EQ(AEUnflattenDesc(nested(platform::kAEDescriptorDepthLimit), deepest), noErr);
}

enum class Container { List, Record, Event };

// A message of exactly `size` bytes: containers of one kind nested as deep
// as allowed, each claiming as many items as all the bytes after its count
// could hold, its first item being the next container. Zeros fill the rest,
// and read as items of the innermost one (kind 0, type 0, no bytes).
QByteArray claimingEverything(Container container, qsizetype size)
{
    // The fewest bytes one item can take: kind, type and length make 9 in a list, and a keyword in
    // front makes 13 in a record or an event.
    const qsizetype itemSize = container == Container::List ? 1 + 4 + 4 : 4 + 1 + 4 + 4;
    Message message;
    message.header();
    // Stops one short of the limit, as the items of the innermost container take up the last
    // level. One more container would put those items past it, and the message would fail for its
    // depth rather than its counts.
    for (int level = 1; level < platform::kAEDescriptorDepthLimit; ++level) {
        if (level > 1 && container != Container::List)
            message.text("----"); // the keyword of the entry that holds this container
        switch (container) {
        case Container::List:
            message.desc(1, typeAEList);
            break;
        case Container::Record:
            message.desc(2, typeAERecord);
            break;
        case Container::Event:
            message.desc(3, typeAppleEvent).text("core").text("setd").u16(0).u32(0).text("null").u32(0);
            break;
        }
        // The 4 is the count about to be written. For lists in 65536 bytes the first count comes
        // after 11 bytes, so it is (65536 - 11 - 4) / 9 = 7280. Each claim fits on its own, but
        // the containers share the same bytes, so the outer ones run out of items.
        message.u32(quint32((size - message.size() - 4) / itemSize));
    }
    return QByteArray(message).leftJustified(size, '\0');
}

// What a message claims costs nothing until its bytes are there; what it
// holds costs a bounded multiple of its size.
TEST(AEFlatten, UnflatteningCostsABoundedMultipleOfTheMessageSize)
{
    constexpr qsizetype kSize = 64 * 1024;
    // One item past a doubling of the list, without bytes of their own: the
    // most a message holds per byte in containers.
    constexpr quint32 kItems = 4097;
    Message items;
    items.header().desc(1, typeAEList).u32(kItems);
    for (quint32 item = 0; item < kItems; ++item)
        items.desc(0, typeNull).u32(0);

    const struct {
        const char *name;
        QByteArray message;
        OSErr expected;
    } cases[] = {
        {"nested lists that each claim the rest", claimingEverything(Container::List, kSize), errAECorruptData},
        {"nested records that each claim the rest", claimingEverything(Container::Record, kSize), errAECorruptData},
        {"nested events whose parameters each claim the rest", claimingEverything(Container::Event, kSize), errAECorruptData},
        {"list of the smallest items", items, noErr},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AEDesc result;
        OSErr error = noErr;
        const qsizetype peak = peakHeapGrowth([&] { error = AEUnflattenDesc(testCase.message, result); });
        EXPECT_EQ(error, testCase.expected);
        EXPECT_LE(peak, platform::kAEUnflattenBytesPerMessageByte * testCase.message.size());
    }
}

TEST(AEFlatten, RefusesToFlattenBeyondTheLimits)
{
    QByteArray flat = "untouched";
    EXPECT_EQ(AEFlattenDesc(nestedLists(platform::kAEDescriptorDepthLimit + 1), flat), errAECorruptData);
    // The payload alone reaches the limit, so the message header of 6 bytes and the 9 of kind,
    // type and length push the flattened form 15 bytes past it.
    const AEDesc huge = dataDesc(fourCharCode("data"), QByteArray(platform::kAEFlattenedSizeLimit, 'x'));
    EXPECT_EQ(AEFlattenDesc(huge, flat), errAECorruptData);
    EXPECT_EQ(flat, "untouched");

    // A message over the limit is refused before it is looked at.
    QByteArray oversized = Message().header().desc(0, fourCharCode("data")).u32(platform::kAEFlattenedSizeLimit);
    // The length field matches the payload, so nothing but the total size is wrong with this
    // message.
    oversized.append(QByteArray(platform::kAEFlattenedSizeLimit, 'x'));
    AEDesc result;
    EXPECT_EQ(AEUnflattenDesc(oversized, result), errAECorruptData);
}

} // namespace
