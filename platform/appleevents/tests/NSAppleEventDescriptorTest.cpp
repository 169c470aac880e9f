/*
 * Exercises the object wrapper around descriptors and the lookup calls of the data model. Values
 * go in through the static constructors and are read back by type, by raw bytes or through
 * coercing getters, which give 0 or a null string when the value does not fit. Containers are
 * filled by keyword or by an index counted from one, and what is stored or taken out is a copy. A
 * failed construction or lookup shows as a null pointer, while the AE calls tell the causes apart
 * by error code.
 */
#include "platform/appleevents/NSAppleEventDescriptor.h"

#include "platform/appleevents/AEErrors.h"

#include <gtest/gtest.h>

namespace {

template <typename Value>
QByteArray bytesOf(Value value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

TEST(NSAppleEventDescriptor, ConstructorsMakeTheirTypeAndHostOrderBytes)
{
    // The last character lies outside the basic plane and takes two UTF-16 units. The string
    // therefore has 8 units, and the expected text data is 16 bytes in host order, without a
    // terminator.
    const QString text = QStringLiteral("Gr\u00fc\u00dfe \U0001F600");
    const struct {
        const char *name;
        NSAppleEventDescriptorPtr descriptor;
        DescType type;
        QByteArray data;
    } cases[] = {
        {"null", NSAppleEventDescriptor::nullDescriptor(), typeNull, {}},
        {"type", NSAppleEventDescriptor::descriptorWithTypeCode(fourCharCode("cwin")), typeType, bytesOf(fourCharCode("cwin"))},
        {"enum", NSAppleEventDescriptor::descriptorWithEnumCode(fourCharCode("clvw")), typeEnumerated, bytesOf(fourCharCode("clvw"))},
        {"long", NSAppleEventDescriptor::descriptorWithInt32(-7), typeSInt32, bytesOf(qint32(-7))},
        {"text", NSAppleEventDescriptor::descriptorWithString(text), typeUnicodeText,
         QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)},
        {"raw", NSAppleEventDescriptor::descriptorWithDescriptorType(fourCharCode("qdrt"), "12345678"), fourCharCode("qdrt"), "12345678"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_NE(testCase.descriptor, nullptr);
        EXPECT_EQ(testCase.descriptor->descriptorType(), testCase.type);
        EXPECT_EQ(testCase.descriptor->data(), testCase.data);
    }
}

TEST(NSAppleEventDescriptor, ValuesReadBackThroughCoercion)
{
    using D = NSAppleEventDescriptor;
    EXPECT_EQ(D::descriptorWithInt32(-7)->int32Value(), -7);
    EXPECT_EQ(D::descriptorWithTypeCode(fourCharCode("cwin"))->typeCodeValue(), fourCharCode("cwin"));
    EXPECT_EQ(D::descriptorWithEnumCode(fourCharCode("clvw"))->enumCodeValue(), fourCharCode("clvw"));
    EXPECT_EQ(D::descriptorWithEnumCode(fourCharCode("clvw"))->stringValue(), QStringLiteral("clvw"));
    EXPECT_EQ(D::descriptorWithString(QStringLiteral("a \U0001F600"))->stringValue(), QStringLiteral("a \U0001F600"));
    EXPECT_TRUE(D::descriptorWithDescriptorType(typeTrue, {})->booleanValue());
    EXPECT_FALSE(D::descriptorWithDescriptorType(typeFalse, {})->booleanValue());

    // An empty text is there; a value that is no text is not.
    const QString empty = D::descriptorWithString(QString())->stringValue();
    // A null QString goes in, and what comes back is empty but not null, since null is the mark
    // for a value that has no text.
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(D::descriptorWithInt32(5)->stringValue().isNull());
    // Three bytes cannot be whole UTF-16 units of two bytes, so this counts as no text even though
    // the type is right.
    EXPECT_TRUE(D::descriptorWithDescriptorType(typeUnicodeText, "odd")->stringValue().isNull());
    // Text is not parsed as a number. The 0 is what a failed coercion gives, so a caller cannot
    // tell it from a stored 0 by this value alone.
    EXPECT_EQ(D::descriptorWithString(QStringLiteral("5"))->int32Value(), 0);
}

TEST(NSAppleEventDescriptor, StructuredTypesAreNotMadeFromBytes)
{
    // The same eight bytes are accepted for a plain type, as qdrt above shows; these types hold
    // entries, and the constructor answers with a null pointer instead of an empty container.
    for (const DescType type : {typeAEList, typeAERecord, typeAppleEvent}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(NSAppleEventDescriptor::descriptorWithDescriptorType(type, "12345678"), nullptr);
    }
}

TEST(NSAppleEventDescriptor, SetDescriptorCopiesTheValueIn)
{
    const auto record = NSAppleEventDescriptor::recordDescriptor();
    const auto inner = NSAppleEventDescriptor::recordDescriptor();
    inner->setDescriptor(NSAppleEventDescriptor::descriptorWithInt32(1), fourCharCode("one "));
    record->setDescriptor(inner, fourCharCode("innr"));
    // Comes after inner was stored: a record that kept a reference would now show two items in the
    // stored one, and the check below expects one.
    inner->setDescriptor(NSAppleEventDescriptor::descriptorWithInt32(2), fourCharCode("two "));

    const auto stored = record->descriptorForKeyword(fourCharCode("innr"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->numberOfItems(), 1);

    // What comes out is a copy too.
    stored->setDescriptor(NSAppleEventDescriptor::nullDescriptor(), fourCharCode("thre"));
    EXPECT_EQ(record->descriptorForKeyword(fourCharCode("innr"))->numberOfItems(), 1);
}

TEST(NSAppleEventDescriptor, KeywordsKeepTheirFirstPlace)
{
    const auto record = NSAppleEventDescriptor::recordDescriptor();
    record->setDescriptor(NSAppleEventDescriptor::descriptorWithInt32(1), fourCharCode("aaaa"));
    record->setDescriptor(NSAppleEventDescriptor::descriptorWithInt32(2), fourCharCode("bbbb"));
    // Setting aaaa a second time replaces the value 1 by 3 in place rather than moving the entry
    // behind bbbb.
    record->setDescriptor(NSAppleEventDescriptor::descriptorWithInt32(3), fourCharCode("aaaa"));
    // A null descriptor adds no entry, so the count below stays at 2 and looking up cccc finds
    // nothing.
    record->setDescriptor(nullptr, fourCharCode("cccc"));

    ASSERT_EQ(record->numberOfItems(), 2);
    EXPECT_EQ(record->keywordForDescriptorAtIndex(1), fourCharCode("aaaa"));
    EXPECT_EQ(record->descriptorAtIndex(1)->int32Value(), 3);
    EXPECT_EQ(record->keywordForDescriptorAtIndex(2), fourCharCode("bbbb"));
    EXPECT_EQ(record->descriptorForKeyword(fourCharCode("cccc")), nullptr);
}

TEST(NSAppleEventDescriptor, ListIndexesCountFromOne)
{
    // The list goes from 10 to 10, 20; index 4 is ignored because with two items 3 is the last
    // place that appends; index 1 then swaps 10 for 11, which leaves 11, 20.
    const auto list = NSAppleEventDescriptor::listDescriptor();
    list->insertDescriptor(NSAppleEventDescriptor::descriptorWithInt32(10), 0); // appends
    list->insertDescriptor(NSAppleEventDescriptor::descriptorWithInt32(20), 2); // one past the end appends
    list->insertDescriptor(NSAppleEventDescriptor::descriptorWithInt32(30), 4); // beyond: ignored
    list->insertDescriptor(NSAppleEventDescriptor::descriptorWithInt32(11), 1); // replaces

    ASSERT_EQ(list->numberOfItems(), 2);
    EXPECT_EQ(list->descriptorAtIndex(1)->int32Value(), 11);
    EXPECT_EQ(list->descriptorAtIndex(2)->int32Value(), 20);
    // List items have no keyword, so a valid index answers typeWildCard, which keeps it distinct
    // from the 0 given for an index outside the list.
    EXPECT_EQ(list->keywordForDescriptorAtIndex(1), typeWildCard);
    for (const qsizetype index : {qsizetype(0), qsizetype(3), qsizetype(-1)}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(list->descriptorAtIndex(index), nullptr);
        EXPECT_EQ(list->keywordForDescriptorAtIndex(index), 0u);
    }
    EXPECT_EQ(NSAppleEventDescriptor::descriptorWithInt32(1)->numberOfItems(), 0);
}

TEST(NSAppleEventDescriptor, EventKeepsItsAttributesAndParameters)
{
    const ProcessSerialNumber finder{3, 4};
    const auto target = NSAppleEventDescriptor::descriptorWithDescriptorType(typeProcessSerialNumber, QByteArrayView(reinterpret_cast<const char *>(&finder), sizeof finder));
    const auto event = NSAppleEventDescriptor::appleEventWithEventClass(fourCharCode("core"), fourCharCode("getd"),
                                                                        target, kAutoGenerateReturnID, kAnyTransactionID);
    ASSERT_NE(event, nullptr);
    event->setDescriptor(NSAppleEventDescriptor::descriptorWithInt32(5), keyDirectObject);

    EXPECT_EQ(event->descriptorType(), typeAppleEvent);
    EXPECT_EQ(event->eventClass(), fourCharCode("core"));
    EXPECT_EQ(event->eventID(), fourCharCode("getd"));
    // kAutoGenerateReturnID reads back as -1; it is not replaced by a generated number when the
    // event is made.
    EXPECT_EQ(event->returnID(), -1);
    EXPECT_EQ(event->transactionID(), 0);
    EXPECT_EQ(event->paramDescriptorForKeyword(keyDirectObject)->int32Value(), 5);
    EXPECT_EQ(event->paramDescriptorForKeyword(keyErrorNumber), nullptr);
    const auto address = event->attributeDescriptorForKeyword(keyAddressAttr);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->aeDesc(), target->aeDesc());
    EXPECT_EQ(event->attributeDescriptorForKeyword(keyEventIDAttr)->typeCodeValue(), fourCharCode("getd"));

    const auto noTarget = NSAppleEventDescriptor::appleEventWithEventClass(fourCharCode("ascr"), fourCharCode("psbr"),
                                                                           nullptr, kAutoGenerateReturnID, kAnyTransactionID);
    // An event made without a target still has the address attribute, as a null descriptor; the
    // null pointer in the last check is for a descriptor that is not an event.
    EXPECT_EQ(noTarget->attributeDescriptorForKeyword(keyAddressAttr)->descriptorType(), typeNull);
    // An address is plain bytes; a list cannot be one.
    EXPECT_EQ(NSAppleEventDescriptor::appleEventWithEventClass(fourCharCode("core"), fourCharCode("getd"),
                                                               NSAppleEventDescriptor::listDescriptor(),
                                                               kAutoGenerateReturnID, kAnyTransactionID),
              nullptr);
    EXPECT_EQ(NSAppleEventDescriptor::descriptorWithInt32(1)->attributeDescriptorForKeyword(keyAddressAttr), nullptr);
}

TEST(AEDataModel, ParameterLookupReportsWhyItFailed)
{
    AEDesc record;
    AECreateList(true, record);
    AEDesc value;
    AECreateDesc(typeSInt32, QByteArray(4, '\0'), value);
    AEPutParamDesc(record, keyErrorNumber, value);
    AEDesc result;
    // Three failures with three errors: the keyword is absent, the entry is there but a number
    // cannot become a list, and the source is no container at all.
    EXPECT_EQ(AEGetParamDesc(record, keyErrorString, typeWildCard, result), errAEDescNotFound);
    EXPECT_EQ(AEGetParamDesc(record, keyErrorNumber, typeAEList, result), errAECoercionFail);
    EXPECT_EQ(AEGetParamDesc(value, keyErrorNumber, typeWildCard, result), errAEWrongDataType);
    EXPECT_EQ(AEPutParamDesc(value, keyErrorNumber, value), errAEWrongDataType);
    EXPECT_EQ(AEGetParamDesc(record, keyErrorNumber, typeWildCard, result), noErr);
    EXPECT_EQ(result, value);
}

} // namespace
