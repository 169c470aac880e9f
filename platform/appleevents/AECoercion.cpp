/*
 * Converts a descriptor to another type through an ordered series of cases in which the first
 * match decides. Identity and wildcard requests come first, so even lists and events can be copied
 * whole. Records are relabelled next, and plain bytes alone reach the boolean and text
 * conversions. The helpers return an empty optional for bytes of the wrong size, which
 * AECoerceDesc turns into errAECoercionFail, and result is assigned on success only.
 */
#include "platform/appleevents/AECoercion.h"

#include "platform/appleevents/AEErrors.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace {

// Types whose content is one plain value (or a list or an event): a record
// cannot become one of them by a change of label.
bool hasOwnRepresentation(DescType type)
{
    // typeAERecord is absent, so a record relabelled "obj " can still be coerced back to "reco".
    static constexpr std::array types = {
        typeNull,   typeType,  typeEnumerated,  typeSInt16, typeSInt32,
        typeIEEE64BitFloatingPoint, typeBoolean, typeTrue, typeFalse,  typeChar,
        typeUnicodeText, typeFileURL, typeProcessSerialNumber, typeAEList, typeAppleEvent,
    };
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::optional<QString> fourCharText(const QByteArray &bytes)
{
    if (bytes.size() != sizeof(FourCharCode))
        return std::nullopt;
    FourCharCode code = 0;
    std::memcpy(&code, bytes.constData(), sizeof code);
    // Shifting takes the high byte first whatever the host byte order: 0x74797065 gives "type".
    // Latin-1 maps each byte to one character, so the text always has four.
    const char characters[] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return QString::fromLatin1(characters, sizeof characters);
}

std::optional<QString> decimalText(const QByteArray &bytes)
{
    if (bytes.size() != sizeof(double))
        return std::nullopt;
    double value = 0;
    std::memcpy(&value, bytes.constData(), sizeof value);
    // The shortest form that reads back as the same double: 0.1 gives "0.1", not seventeen digits.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The text forms of plain values; none for other types or a wrong size.
std::optional<QString> textOf(DescType type, const QByteArray &bytes)
{
    switch (type) {
    case typeChar:
        return QString::fromUtf8(bytes);
    case typeType:
    case typeEnumerated:
        return fourCharText(bytes);
    case typeIEEE64BitFloatingPoint:
        return decimalText(bytes);
    default:
        return std::nullopt;
    }
}

} // namespace

OSErr AECoerceDesc(const AEDesc &desc, DescType toType, AEDesc &result)
{
    if (toType == desc.descriptorType || toType == typeWildCard) {
        result = desc;
        return noErr;
    }
    if (std::holds_alternative<platform::AEEntries>(desc.content)) {
        if (hasOwnRepresentation(toType))
            return errAECoercionFail;
        result = {toType, desc.content};
        return noErr;
    }
    const auto *bytes = std::get_if<QByteArray>(&desc.content);
    if (!bytes)
        return errAECoercionFail;
    // The value comes from the type label alone; the source bytes are not read.
    if (toType == typeBoolean && (desc.descriptorType == typeTrue || desc.descriptorType == typeFalse)) {
        result = {typeBoolean, QByteArray(1, desc.descriptorType == typeTrue ? 1 : 0)};
        return noErr;
    }
    if (toType == typeUnicodeText) {
        const std::optional<QString> text = textOf(desc.descriptorType, *bytes);
        if (!text)
            return errAECoercionFail;
        result = {typeUnicodeText, platform::unicodeTextData(*text)};
        return noErr;
    }
    return errAECoercionFail;
}

namespace platform {

QByteArray unicodeTextData(const QString &text)
{
    // size() counts UTF-16 units, so "ab" gives four bytes, with no terminator.
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

} // namespace platform
