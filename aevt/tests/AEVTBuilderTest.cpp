/*
 * Exercises the builders through their slots, as callers do, and reads the results back from the
 * finished descriptors. Events are built but never sent, so no target process has to run. Pair
 * list rules are tested by way of the event and record builders, which share setPairs, and a
 * notice recorder tells a silent nil from a logged one. The tests rely on the slots having been
 * filled at load; the last one checks that directly.
 */
#include "aevt/AEVTBuilder.h"
#include "aevt/AEVTRecordBuilder.h"
#include "aevt/AEVTURLBuilder.h"
#include "aevt/AEVTValueBuilders.h"

#include "platform/testing/NoticeRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using aevt::endOfList;
using platform::SystemNotice;

// Any number serves here, since nothing looks the process up.
constexpr ProcessSerialNumber kFinder{0, 4711};

std::vector<AEKeyword> keywordsOf(const NSAppleEventDescriptorPtr &descriptor)
{
    std::vector<AEKeyword> keywords;
    // Entries are numbered from 1, so the loop includes numberOfItems() itself.
    for (qsizetype index = 1; index <= descriptor->numberOfItems(); ++index)
        keywords.push_back(descriptor->keywordForDescriptorAtIndex(index));
    return keywords;
}

std::vector<AEKeyword> parameterKeywordsOf(const NSAppleEventDescriptorPtr &event)
{
    std::vector<AEKeyword> keywords;
    // Reads the event's stored parameter array directly, so the order seen is the order in which
    // they were set, and attributes such as the address stay out of the result.
    for (const AEKeyDesc &entry : std::get<platform::AEEventContent>(event->aeDesc().content).parameters)
        keywords.push_back(entry.descKey);
    return keywords;
}

TEST(AEVTBuilder, EventCarriesClassIdTargetAndAutomaticIds)
{
    // A list with only the end marker is valid and gives an event without parameters.
    const auto event = aevt::event->classIdTarget(fourCharCode("core"), fourCharCode("getd"), kFinder, {endOfList});
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->eventClass(), fourCharCode("core"));
    EXPECT_EQ(event->eventID(), fourCharCode("getd"));
    EXPECT_EQ(event->returnID(), kAutoGenerateReturnID);
    EXPECT_EQ(event->transactionID(), kAnyTransactionID);
    const auto address = event->attributeDescriptorForKeyword(keyAddressAttr);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->descriptorType(), typeProcessSerialNumber);
    // The address carries the raw bytes of the struct, so the expected value is made from the same
    // view of memory and holds for either byte order.
    EXPECT_EQ(address->data(), QByteArray(reinterpret_cast<const char *>(&kFinder), sizeof kFinder));
}

TEST(AEVTBuilder, PairListSetsParametersInOrderUpToTheFirstNilKeyword)
{
    const auto one = aevt::integer->make(1);
    const auto two = aevt::integer->make(2);
    const auto data = aevt::key->make(fourCharCode("data"));
    const auto direct = aevt::key->make(keyDirectObject);
    // A typed null pointer, unlike endOfList; AEVTPairSlot stores both as the same nil state.
    const NSAppleEventDescriptorPtr nilResult;
    // Each pairs member keeps its backing array alive as long as cases itself, because the braces
    // initialize it in place. A list assigned to it later would dangle after that statement.
    const struct {
        const char *name;
        AEVTPairList pairs;
        std::vector<AEKeyword> expected;
    } cases[] = {
        {"only the end marker", {endOfList}, {}},
        {"end marker first", {endOfList, data, one, endOfList}, {}},
        {"no slots at all", {}, {}},
        // '----' sorts before 'data': the order must be the list's.
        {"data then direct object", {data, one, direct, two, endOfList}, {fourCharCode("data"), keyDirectObject}},
        {"nothing after the end is read", {data, one, endOfList, one, two, direct}, {fourCharCode("data")}},
        {"a nil result in a keyword slot ends the list", {direct, one, nilResult, two}, {keyDirectObject}},
    };
    // In the case that reads nothing after the end, slots 0 and 1 set 'data' and the nil in slot 2
    // stops the loop. The descriptor in slot 3 would make setPairs fail if it were read as a
    // keyword, so a non-nil event proves the stop.
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto event = aevt::event->classIdTarget(fourCharCode("core"), fourCharCode("setd"), kFinder, testCase.pairs);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(parameterKeywordsOf(event), testCase.expected);
    }
    // The table compares keywords alone; this event shows that each value also lands under its own
    // keyword, 1 under 'data' and 2 under the direct object.
    const auto event = aevt::event->classIdTarget(fourCharCode("core"), fourCharCode("setd"), kFinder,
                                                  {data, one, direct, two, endOfList});
    EXPECT_EQ(event->paramDescriptorForKeyword(fourCharCode("data"))->int32Value(), 1);
    EXPECT_EQ(event->paramDescriptorForKeyword(keyDirectObject)->int32Value(), 2);
}

TEST(AEVTBuilder, MalformedPairsBuildNothing)
{
    const auto value = aevt::integer->make(1);
    const auto key = aevt::key->make(keyDirectObject);
    // A coercion that fails gives nil, which a caller may nest unknowingly.
    const auto failedRecord = aevt::record->make(typeSInt32, {endOfList});
    // The nil value case below means something only if this record really failed.
    ASSERT_EQ(failedRecord, nullptr);
    // Each case fails at a different test in setPairs. The lone keyword has no slot after it,
    // which must be noticed before the value is read; two descriptors fail for want of a marker,
    // two markers for want of a descriptor. In the second case the first pair is already set when
    // the nil appears, so a partly filled target must be thrown away too.
    const struct {
        const char *name;
        AEVTPairList pairs;
    } cases[] = {
        {"nil value", {key, failedRecord, endOfList}},
        {"nil value after a good pair", {key, value, aevt::key->make(fourCharCode("data")), nullptr, key, value}},
        {"keyword without value", {key}},
        {"descriptor in a keyword slot", {value, value, endOfList}},
        {"keyword in a value slot", {key, key, endOfList}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(aevt::event->classIdTarget(fourCharCode("core"), fourCharCode("setd"), kFinder, testCase.pairs), nullptr);
        // The same lists go through the record builder, which has its own check of setPairs'
        // result and must return before it coerces anything.
        EXPECT_EQ(aevt::record->make(typeObjectSpecifier, testCase.pairs), nullptr);
    }
}

TEST(AEVTRecordBuilder, ObjectSpecifierHoldsExactlyItsEntriesInOrder)
{
    const auto specifier = aevt::record->make(
        typeObjectSpecifier,
        {aevt::key->make(fourCharCode("form")), aevt::enumeration->make(fourCharCode("prop")),
         aevt::key->make(fourCharCode("want")), aevt::type->make(fourCharCode("prop")),
         aevt::key->make(fourCharCode("seld")), aevt::type->make(fourCharCode("pbnd")),
         aevt::key->make(fourCharCode("from")), aevt::descNull->null(),
         endOfList});
    ASSERT_NE(specifier, nullptr);
    EXPECT_EQ(specifier->descriptorType(), typeObjectSpecifier);
    const std::vector<AEKeyword> expected = {fourCharCode("form"), fourCharCode("want"), fourCharCode("seld"),
                                             fourCharCode("from")};
    // Comparing the whole list catches an extra or reordered entry as well as a missing one.
    EXPECT_EQ(keywordsOf(specifier), expected);
    EXPECT_EQ(specifier->descriptorForKeyword(fourCharCode("form"))->descriptorType(), typeEnumerated);
    EXPECT_EQ(specifier->descriptorForKeyword(fourCharCode("seld"))->typeCodeValue(), fourCharCode("pbnd"));
    // descNull makes a real descriptor of null type, not nil, so it counts as a value and doesn't
    // fail the pair.
    EXPECT_EQ(specifier->descriptorForKeyword(fourCharCode("from"))->descriptorType(), typeNull);
}

TEST(AEVTRecordBuilder, FailedCoercionLogsTheErrorAndGivesNil)
{
    // The recorder has to exist before the call whose log line it is to catch.
    const platform::testing::NoticeRecorder log;
    const auto result = aevt::record->make(typeSInt32, {aevt::key->make(fourCharCode("pnam")),
                                                        aevt::string->make(QStringLiteral("x")), endOfList});
    EXPECT_EQ(result, nullptr);
    // The pair itself is valid, so the failure comes from AECoerceDesc: a record can't become an
    // integer, and -1700 is errAECoercionFail.
    const QList<SystemNotice> expected = {
        {SystemNotice::Kind::LogLine, QStringLiteral("Got error -1700 when calling AECoerceDesc")}};
    EXPECT_EQ(log.notices, expected);
}

TEST(AEVTRecordBuilder, NilValueGivesNilWithoutLogging)
{
    const platform::testing::NoticeRecorder log;
    // setPairs refuses the nil value before AECoerceDesc is called, so there is no error code to
    // log.
    EXPECT_EQ(aevt::record->make(typeObjectSpecifier, {aevt::key->make(keyDirectObject), nullptr, endOfList}), nullptr);
    EXPECT_TRUE(log.notices.isEmpty());
}

TEST(AEVTValueBuilders, BooleanGivesOneOrZero)
{
    for (const bool value : {true, false}) {
        SCOPED_TRACE(value);
        // The bool converts implicitly to the qint32 parameter, so no overload for it is needed.
        const auto integer = aevt::integer->make(value);
        EXPECT_EQ(integer->descriptorType(), typeSInt32);
        EXPECT_EQ(integer->int32Value(), value ? 1 : 0);
    }
}

TEST(AEVTValueBuilders, DataIsKeptUnchangedUnderTheCallersType)
{
    // The length is given because the bytes contain zeros; without it QByteArray would stop at the
    // first one and hold nothing.
    const QByteArray rectangle("\x00\x16\x00\x00\x01\x90\x02\x58", 8);
    const auto descriptor = aevt::data->make(fourCharCode("qdrt"), rectangle);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->descriptorType(), fourCharCode("qdrt"));
    EXPECT_EQ(descriptor->data(), rectangle);
}

TEST(AEVTValueBuilders, KeyMarkerHoldsTheCode)
{
    // The code packs its characters from the high byte down: 'c' is 63, 'o' 6F, 'r' 72 and 'e' 65
    // in hexadecimal.
    EXPECT_EQ(aevt::key->make(fourCharCode("core")).unsignedIntValue, 0x636F7265u);
}

TEST(AEVTURLBuilder, FileURLIsUtf8TextWithWhitespaceEscaped)
{
    // Escapes are per UTF-8 byte, not per character: the tab is one byte and gives %09, while
    // U+00E9 takes two bytes and gives %C3%A9. The slash at the end of a folder path is kept.
    const struct {
        const char *name;
        QUrl url;
        QByteArray expected;
    } cases[] = {
        {"space", QUrl::fromLocalFile(QStringLiteral("/Users/me/My Folder/")), "file:///Users/me/My%20Folder/"},
        {"tab", QUrl::fromLocalFile(QStringLiteral("/tmp/a\tb")), "file:///tmp/a%09b"},
        {"non-ASCII", QUrl::fromLocalFile(QStringLiteral("/tmp/\u00e9t\u00e9")), "file:///tmp/%C3%A9t%C3%A9"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto descriptor = aevt::url->make(testCase.url);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->descriptorType(), typeFileURL);
        EXPECT_EQ(descriptor->data(), testCase.expected);
    }
}

TEST(AEVTURLBuilder, NoTextGivesNilWithoutLogging)
{
    const platform::testing::NoticeRecorder log;
    // A default QUrl encodes to no bytes, so make returns before it tries to create a descriptor.
    EXPECT_EQ(aevt::url->make(QUrl()), nullptr);
    EXPECT_TRUE(log.notices.isEmpty());
}

TEST(AEVTBuilderSlots, EachClassFillsItsSlotAtLoadAndTheFirstStays)
{
    // Comparing addresses works because classObject is an inline variable, so each builder class
    // has one object shared by the whole program.
    EXPECT_EQ(aevt::event.get(), &aevt::classObject<AEVTBuilder>);
    EXPECT_EQ(aevt::record.get(), &aevt::classObject<AEVTRecordBuilder>);
    EXPECT_EQ(aevt::key.get(), &aevt::classObject<AEVTKeyBuilder>);
    EXPECT_EQ(aevt::type.get(), &aevt::classObject<AEVTTypeBuilder>);
    EXPECT_EQ(aevt::integer.get(), &aevt::classObject<AEVTIntBuilder>);
    EXPECT_EQ(aevt::enumeration.get(), &aevt::classObject<AEVTEnumBuilder>);
    EXPECT_EQ(aevt::descNull.get(), &aevt::classObject<AEVTDescNullBuilder>);
    EXPECT_EQ(aevt::data.get(), &aevt::classObject<AEVTDataBuilder>);
    EXPECT_EQ(aevt::string.get(), &aevt::classObject<AEVTStringBuilder>);
    EXPECT_EQ(aevt::url.get(), &aevt::classObject<AEVTURLBuilder>);

    // A later class object (a subclass loading, say) leaves the slot alone.
    static constexpr AEVTTypeBuilder latecomer{};
    // Neither a different object nor a repeated load replaces the pointer. The latecomer is static
    // because a slot keeps only an address, which must stay valid for the rest of the program.
    aevt::type.registerClass(latecomer);
    AEVTTypeBuilder::load();
    EXPECT_EQ(aevt::type.get(), &aevt::classObject<AEVTTypeBuilder>);
}

} // namespace
