// Descriptors as plain values: the table of types, lists that drop what
// converts to nothing, and the one record shape that converts.
#include "aevt/DescriptorConversion.h"

#include "platform/appleevents/AECoercion.h"
#include "platform/testing/NoticeRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using TNCoreUtils::tnObject;

// The bytes are decoded as UTF-8, which keeps a letter such as the "ö" of "wörld" whole whatever
// the local encoding is.
NSAppleEventDescriptorPtr text(const char *value)
{
    return NSAppleEventDescriptor::descriptorWithString(QString::fromUtf8(value));
}

NSAppleEventDescriptorPtr integer(qint32 value)
{
    return NSAppleEventDescriptor::descriptorWithInt32(value);
}

// The descriptor is given the raw bytes of the parameter in the machine's own byte order. The type
// code and the size have to agree: it names a 64-bit real, and sizeof value must be eight.
NSAppleEventDescriptorPtr real(double value)
{
    return NSAppleEventDescriptor::descriptorWithDescriptorType(
        typeIEEE64BitFloatingPoint, QByteArrayView(reinterpret_cast<const char *>(&value), sizeof value));
}

// Index 0 puts an item after the last one, so the list keeps the order of the arguments. The
// record tests depend on this, since labels and values are told apart by position alone.
NSAppleEventDescriptorPtr listOf(std::initializer_list<NSAppleEventDescriptorPtr> items)
{
    const NSAppleEventDescriptorPtr list = NSAppleEventDescriptor::listDescriptor();
    for (const NSAppleEventDescriptorPtr &item : items)
        list->insertDescriptor(item, 0);
    return list;
}

// A script's record with labels of its own: one "usrf" entry.
NSAppleEventDescriptorPtr userRecord(const NSAppleEventDescriptorPtr &fields)
{
    // The fields are not checked here. The tests also pass an odd list, an empty list and a plain
    // integer, to get a record with the right key around the wrong content.
    const NSAppleEventDescriptorPtr record = NSAppleEventDescriptor::recordDescriptor();
    record->setDescriptor(fields, fourCharCode("usrf"));
    return record;
}

// Each row pairs a descriptor with the exact value and type it has to give. Codes of four letters
// come out as text, and the null descriptor gives an empty byte array, which is still a value and
// not the empty optional that stands for "converts to nothing".
TEST(DescriptorConversion, ScalarsBecomeNumbersAndTexts)
{
    // Recording starts before the first conversion, so the check after the loop covers every row:
    // a known type must not be logged.
    platform::testing::NoticeRecorder log;
    struct Case {
        const char *name;
        NSAppleEventDescriptorPtr descriptor;
        QVariant expected;
    };
    const Case cases[] = {
        {"long", integer(-7), QVariant(qint32(-7))},
        {"doub", real(2.5), QVariant(2.5)},
        {"true", NSAppleEventDescriptor::descriptorWithDescriptorType(typeTrue, {}), QVariant(true)},
        {"fals", NSAppleEventDescriptor::descriptorWithDescriptorType(typeFalse, {}), QVariant(false)},
        {"utxt", text("wörld"), QVariant(QStringLiteral("wörld"))},
        {"TEXT", NSAppleEventDescriptor::descriptorWithDescriptorType(typeChar, "plain"), QVariant(QStringLiteral("plain"))},
        {"enum", NSAppleEventDescriptor::descriptorWithEnumCode(fourCharCode("icnv")), QVariant(QStringLiteral("icnv"))},
        {"type", NSAppleEventDescriptor::descriptorWithTypeCode(fourCharCode("cfol")), QVariant(QStringLiteral("cfol"))},
        {"null", NSAppleEventDescriptor::nullDescriptor(), QVariant(QByteArray())},
    };
    for (const Case &c : cases) {
        const std::optional<QVariant> value = tnObject(c.descriptor);
        // The optional has to be checked before it is dereferenced below; a row that gives nothing
        // ends the test here with its name.
        ASSERT_TRUE(value) << c.name;
        // The types are compared on their own because QVariant equality converts between numbers:
        // an integer 2 equals a real 2.0, so a wrong numeric type would pass the next check alone.
        EXPECT_EQ(value->metaType(), c.expected.metaType()) << c.name;
        EXPECT_EQ(*value, c.expected) << c.name;
    }
    EXPECT_TRUE(log.logLines().isEmpty());
}

// A type outside the table is no failure: the caller still gets a value, the descriptor's raw
// bytes, and one log line names the type code. The boolean that carries its value as a data byte
// is such a type, unlike the separate true and false types of the table above.
TEST(DescriptorConversion, AnUnknownTypeIsLoggedAndGivesItsBytes)
{
    platform::testing::NoticeRecorder log;
    const NSAppleEventDescriptorPtr plainBoolean =
        NSAppleEventDescriptor::descriptorWithDescriptorType(typeBoolean, QByteArrayView("\x01", 1));
    const std::optional<QVariant> value = tnObject(plainBoolean);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toByteArray(), QByteArray("\x01", 1));
    ASSERT_EQ(log.logLines().size(), 1);
    EXPECT_EQ(log.logLines().at(0), QStringLiteral("-[NSAppleEventDescriptor(TNCoreUtils) tnObject] Unknown descriptor type: 'bool'"));
}

TEST(DescriptorConversion, ListsDropWhatConvertsToNothing)
{
    // The record in the middle has two entries, so it converts to nothing.
    const NSAppleEventDescriptorPtr twoEntries = NSAppleEventDescriptor::recordDescriptor();
    twoEntries->setDescriptor(integer(1), fourCharCode("aaaa"));
    twoEntries->setDescriptor(integer(2), fourCharCode("bbbb"));
    // Three items go in and two values come out. No placeholder marks the gap, so the integer 3
    // moves from third place to second, and a caller can't rely on positions matching those of the
    // descriptor list.
    const std::optional<QVariant> value = tnObject(listOf({text("a"), twoEntries, integer(3)}));
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, QVariant(QVariantList{QStringLiteral("a"), qint32(3)}));

    const std::optional<QVariant> empty = tnObject(NSAppleEventDescriptor::listDescriptor());
    ASSERT_TRUE(empty);
    // An empty list gives an empty list value, not nothing. The type is checked because toList()
    // would also return an empty list for a variant of an unrelated type.
    EXPECT_EQ(empty->metaType(), QMetaType::fromType<QVariantList>());
    EXPECT_TRUE(empty->toList().isEmpty());
}

TEST(DescriptorConversion, AnObjectSpecifierIsReadItemByItemLikeAList)
{
    // folder "Docs" of the application: its entries' values in entry order;
    // the container ("from", nothing here) converts to its data.
    const NSAppleEventDescriptorPtr record = NSAppleEventDescriptor::recordDescriptor();
    record->setDescriptor(NSAppleEventDescriptor::descriptorWithTypeCode(fourCharCode("cfol")), fourCharCode("want"));
    record->setDescriptor(NSAppleEventDescriptor::descriptorWithEnumCode(fourCharCode("name")), fourCharCode("form"));
    record->setDescriptor(text("Docs"), fourCharCode("seld"));
    record->setDescriptor(NSAppleEventDescriptor::nullDescriptor(), fourCharCode("from"));
    AEDesc specifier;
    // The entries are set on an ordinary record and then coerced, which changes the descriptor's
    // type but keeps the entries and their order. The conversion must go by that type: read as a
    // plain record, these four entries would convert to nothing.
    ASSERT_EQ(AECoerceDesc(record->aeDesc(), typeObjectSpecifier, specifier), noErr);
    // The move hands the AEDesc over to the new descriptor object. The variable is used again
    // further down, but only as the output of another coercion.
    const NSAppleEventDescriptorPtr descriptor = NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(specifier));
    ASSERT_EQ(descriptor->descriptorType(), typeObjectSpecifier);

    platform::testing::NoticeRecorder log;
    const std::optional<QVariant> value = tnObject(descriptor);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, QVariant(QVariantList{QStringLiteral("cfol"), QStringLiteral("name"), QStringLiteral("Docs"),
                                            QByteArray()}));
    EXPECT_TRUE(log.logLines().isEmpty());

    // An entry that converts to nothing is left out, as from a list.
    const NSAppleEventDescriptorPtr twoEntries = NSAppleEventDescriptor::recordDescriptor();
    twoEntries->setDescriptor(integer(1), fourCharCode("aaaa"));
    twoEntries->setDescriptor(integer(2), fourCharCode("bbbb"));
    // Setting "from" again replaces the null descriptor, so the record still has four entries. The
    // last one now converts to nothing, and three values remain.
    record->setDescriptor(twoEntries, fourCharCode("from"));
    ASSERT_EQ(AECoerceDesc(record->aeDesc(), typeObjectSpecifier, specifier), noErr);
    const std::optional<QVariant> shorter = tnObject(NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(specifier)));
    ASSERT_TRUE(shorter);
    EXPECT_EQ(*shorter, QVariant(QVariantList{QStringLiteral("cfol"), QStringLiteral("name"), QStringLiteral("Docs")}));
}

// A record converts only if its single entry is "usrf" and holds a list of alternating labels and
// values. Here "name" is paired with "x" and "size" with 3; the labels become the keys of the map.
TEST(DescriptorConversion, RecordsConvertOnlyInTheShapeOfLabelsAndValues)
{
    const std::optional<QVariant> dictionary =
        tnObject(userRecord(listOf({text("name"), text("x"), text("size"), integer(3)})));
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(*dictionary, QVariant(QVariantMap{{QStringLiteral("name"), QStringLiteral("x")},
                                                {QStringLiteral("size"), qint32(3)}}));

    // A label that comes again replaces the earlier value.
    const std::optional<QVariant> repeated = tnObject(userRecord(listOf({text("a"), integer(1), text("a"), integer(2)})));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->toMap().value(QStringLiteral("a")), QVariant(qint32(2)));

    struct Case {
        const char *name;
        NSAppleEventDescriptorPtr record;
    };
    const NSAppleEventDescriptorPtr twoEntries = NSAppleEventDescriptor::recordDescriptor();
    twoEntries->setDescriptor(integer(1), fourCharCode("aaaa"));
    twoEntries->setDescriptor(integer(2), fourCharCode("bbbb"));
    // Each row breaks one condition of that shape. Three items leave the label "b" without a
    // value, and a list starting with 1 has a number where a label belongs. A list without pairs
    // is refused too, although its count is even and a plain empty list does convert.
    const Case none[] = {
        {"odd count", userRecord(listOf({text("a"), integer(1), text("b")}))},
        {"no pairs", userRecord(NSAppleEventDescriptor::listDescriptor())},
        {"not a list", userRecord(integer(4))},
        {"two entries", twoEntries},
        {"empty record", NSAppleEventDescriptor::recordDescriptor()},
        {"a label that is no text", userRecord(listOf({integer(1), text("a")}))},
    };
    for (const Case &c : none)
        EXPECT_FALSE(tnObject(c.record)) << c.name;
}

TEST(DescriptorConversion, DeepNestingConvertsToNothingInsteadOfExhaustingTheStack)
{
    NSAppleEventDescriptorPtr nested = integer(1);
    // Each pass wraps the previous value in a list of one item, which makes 1000 lists around the
    // integer 1.
    for (int depth = 0; depth < 1000; ++depth)
        nested = listOf({nested});
    const std::optional<QVariant> value = tnObject(nested);
    ASSERT_TRUE(value);
    // The innermost lists beyond the bound are left out like any item that
    // converts to nothing.
    QVariant walk = *value;
    int depth = 0;
    // One step is counted for each list that still has an item. The walk ends at the integer if
    // nothing was cut, or at an empty list whose only item was dropped.
    while (walk.typeId() == QMetaType::QVariantList && !walk.toList().isEmpty()) {
        walk = walk.toList().first();
        ++depth;
    }
    // The two limits leave the exact bound open. More than 100 levels must survive, so ordinary
    // nesting is unharmed; an uncut value would count exactly 1000 and fail the second check.
    EXPECT_GT(depth, 100);
    EXPECT_LT(depth, 1000);
}

} // namespace
