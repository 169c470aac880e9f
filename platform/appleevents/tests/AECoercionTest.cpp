/*
 * Checks coercion between descriptor types: which changes succeed, what bytes they give and what a
 * refusal leaves behind. Sources are built with the data-model calls, passed to AECoerceDesc and
 * compared as whole descriptors or by type and content. A record can become an object specifier
 * and return because just its type changes, while text comes from enums, type codes, doubles and
 * UTF-8. The remaining pairs tried here must answer errAECoercionFail.
 */
#include "platform/appleevents/AECoercion.h"

#include "platform/appleevents/AEErrors.h"

#include <gtest/gtest.h>

namespace {

// Copies the value's own bytes in host order, sizeof value of them, so the C++ type of the
// argument fixes the length: a quint8 gives one byte, a double eight, u'5' two. Pass the exact
// type the descriptor needs.
template <typename Value>
AEDesc valueDesc(DescType type, Value value)
{
    AEDesc desc;
    AECreateDesc(type, QByteArrayView(reinterpret_cast<const char *>(&value), sizeof value), desc);
    return desc;
}

// form/want/seld/from, the entries of an object specifier, in that order.
AEDesc specifierRecord()
{
    AEDesc record;
    AECreateList(true, record);
    AEPutParamDesc(record, fourCharCode("form"), valueDesc(typeEnumerated, fourCharCode("prop")));
    AEPutParamDesc(record, fourCharCode("want"), valueDesc(typeType, fourCharCode("prop")));
    AEPutParamDesc(record, fourCharCode("seld"), valueDesc(typeType, fourCharCode("pbnd")));
    AEPutParamDesc(record, fourCharCode("from"), AEDesc{});
    return record;
}

TEST(AECoercion, RecordTakesAnyStructuredTypeKeepingItsEntriesInOrder)
{
    const AEDesc record = specifierRecord();
    AEDesc specifier;
    ASSERT_EQ(AECoerceDesc(record, typeObjectSpecifier, specifier), noErr);
    EXPECT_EQ(specifier.descriptorType, typeObjectSpecifier);
    EXPECT_EQ(specifier.content, record.content);
    EXPECT_EQ(record.descriptorType, typeAERecord); // the source stays as it was

    AEDesc back;
    ASSERT_EQ(AECoerceDesc(specifier, typeAERecord, back), noErr);
    EXPECT_EQ(back, record);
}

TEST(AECoercion, RecordCannotBecomeAPlainValueListOrEvent)
{
    const AEDesc record = specifierRecord();
    for (const DescType type : {typeSInt32, typeUnicodeText, typeProcessSerialNumber, typeNull, typeType,
                                typeEnumerated, typeFileURL, typeAEList, typeAppleEvent}) {
        SCOPED_TRACE(type);
        // The result starts as the number 9, so a refused coercion that cleared or half wrote its
        // output would show up in the comparison with before.
        AEDesc result = valueDesc(typeSInt32, 9);
        const AEDesc before = result;
        EXPECT_EQ(AECoerceDesc(record, type, result), errAECoercionFail);
        EXPECT_EQ(result, before);
    }
}

TEST(AECoercion, SameTypeAndWildcardCopy)
{
    AEDesc list;
    AECreateList(false, list);
    AEPutDesc(list, 0, valueDesc(typeSInt32, 5));
    for (const DescType type : {typeAEList, typeWildCard}) {
        AEDesc copy;
        ASSERT_EQ(AECoerceDesc(list, type, copy), noErr);
        EXPECT_EQ(copy, list);
    }
}

TEST(AECoercion, PlainValuesToText)
{
    // The literal is split before the e because a hex escape takes in as many hex digits as
    // follow: \x9fe would be one escape, out of range for a char.
    const QByteArray latin("Gr\xc3\xbc\xc3\x9f" "e");
    AEDesc text;
    AECreateDesc(typeChar, latin, text);
    // No double is exactly -0.1, so the last case asks for the fewest digits that read back as the
    // same value, not a long expansion.
    const struct {
        const char *name;
        AEDesc desc;
        QString expected;
    } cases[] = {
        {"TEXT is UTF-8", text, QStringLiteral("Gr\u00fc\u00dfe")},
        {"enum", valueDesc(typeEnumerated, fourCharCode("clvw")), QStringLiteral("clvw")},
        {"type", valueDesc(typeType, fourCharCode("obj ")), QStringLiteral("obj ")},
        {"doub", valueDesc(typeIEEE64BitFloatingPoint, 2.5), QStringLiteral("2.5")},
        {"doub shortest form", valueDesc(typeIEEE64BitFloatingPoint, -0.1), QStringLiteral("-0.1")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AEDesc result;
        ASSERT_EQ(AECoerceDesc(testCase.desc, typeUnicodeText, result), noErr);
        EXPECT_EQ(result.descriptorType, typeUnicodeText);
        EXPECT_EQ(std::get<QByteArray>(result.content), platform::unicodeTextData(testCase.expected));
    }
}

TEST(AECoercion, EverythingElseFails)
{
    AEDesc list;
    AECreateList(false, list);
    AEDesc truncatedEnum;
    // Three bytes are one short of a four-character code, so there is no complete code to turn
    // into text.
    AECreateDesc(typeEnumerated, "abc", truncatedEnum);
    const struct {
        const char *name;
        AEDesc desc;
        DescType toType;
    } cases[] = {
        {"long to text", valueDesc(typeSInt32, 5), typeUnicodeText},
        {"text to long", valueDesc(typeUnicodeText, u'5'), typeSInt32},
        {"enum of three bytes to text", truncatedEnum, typeUnicodeText},
        {"list to text", list, typeUnicodeText},
        {"list to record", list, typeAERecord},
        {"bool to true", valueDesc(typeBoolean, quint8(1)), typeTrue},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AEDesc result;
        EXPECT_EQ(AECoerceDesc(testCase.desc, testCase.toType, result), errAECoercionFail);
    }
}

} // namespace
