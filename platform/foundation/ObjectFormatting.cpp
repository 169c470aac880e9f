/*
 * Turns values into text in two ways: a readable description of any object, and a printf-like
 * format whose conversions draw on a list of arguments. describe recurses through collections,
 * passing a depth that sets both the indentation and the point where it gives up. stringWithFormat
 * copies literal text and hands each parsed conversion to formatConversion, which settles width
 * and precision and then picks the integer, floating, character or description path. A missing
 * argument is treated as nil throughout, and arguments of an unexpected type fall back to their
 * description.
 */
#include "platform/foundation/ObjectFormatting.h"

#include "platform/foundation/KeyValueCoding.h"

#include <QDateTime>
#include <QObject>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace platform {

namespace {

using format_detail::Conversion;
using format_detail::Length;

constexpr int kDeepestDescription = 100;

// Strings inside a collection's description go in quotes unless they are
// one plain word, as in the Mac's old-style property lists.
QString quotedIfNeeded(const QString &text)
{
    // Empty text is not plain, so it appears as "" instead of vanishing from the listing.
    const bool plain = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'$' || c == u'/' || c == u':' || c == u'.' || c == u'-';
    });
    if (plain)
        return text;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            quoted += QStringLiteral("\\\"");
            break;
        case u'\\':
            quoted += QStringLiteral("\\\\");
            break;
        case u'\n':
            quoted += QStringLiteral("\\n");
            break;
        case u'\t':
            quoted += QStringLiteral("\\t");
            break;
        case u'\r':
            quoted += QStringLiteral("\\r");
            break;
        default:
            // Works on UTF-16 units: é becomes \U00e9, and a character above U+FFFF becomes two
            // escapes, one per surrogate.
            if (c.unicode() < 0x20 || c.unicode() >= 0x7F)
                quoted += QStringLiteral("\\U%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                quoted += c;
        }
    }
    return quoted + QLatin1Char('"');
}

bool isStringValue(const QVariant &object)
{
    return object.metaType() == QMetaType::fromType<QString>();
}

QString describe(const QVariant &object, int depth);

QString describeCollection(const QVariantList &elements, int depth)
{
    // Elements are indented one step deeper than the closing bracket: at depth 0 they get four
    // spaces and the bracket none. An empty list is still written on two lines.
    const QString indent(4 * (depth + 1), QLatin1Char(' '));
    QString text = QStringLiteral("(\n");
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QVariant &element = elements.at(i);
        // Strings are handled here and not by describe, which returns them bare; quotes therefore
        // appear inside collections but not around a string described on its own.
        text += indent + (isStringValue(element) ? quotedIfNeeded(element.toString()) : describe(element, depth + 1));
        text += i + 1 < elements.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    return text + QString(4 * depth, QLatin1Char(' ')) + QLatin1Char(')');
}

QString describeDictionary(const QVariant &dictionary, int depth)
{
    const QString indent(4 * (depth + 1), QLatin1Char(' '));
    QStringList keys = allKeys(dictionary);
    // Sorting makes the text independent of the order in which the container hands out its keys,
    // which for a hash can vary.
    keys.sort();
    QString text = QStringLiteral("{\n");
    for (const QString &key : std::as_const(keys)) {
        const QVariant value = valueForKey(dictionary, key);
        text += indent + quotedIfNeeded(key) + QStringLiteral(" = ")
            + (isStringValue(value) ? quotedIfNeeded(value.toString()) : describe(value, depth + 1))
            + QStringLiteral(";\n");
    }
    return text + QString(4 * depth, QLatin1Char(' ')) + QLatin1Char('}');
}

QString describeData(const QByteArray &data)
{
    QString text = QStringLiteral("<");
    for (qsizetype i = 0; i < data.size(); ++i) {
        // Bytes are grouped in fours, so 01 02 03 04 05 reads <01020304 05>.
        if (i > 0 && i % 4 == 0)
            text += QLatin1Char(' ');
        text += QStringLiteral("%1").arg(quint8(data.at(i)), 2, 16, QLatin1Char('0'));
    }
    return text + QLatin1Char('>');
}

QString describe(const QVariant &object, int depth)
{
    if (!object.isValid())
        return QStringLiteral("(null)");
    if (isNullObject(object))
        return QStringLiteral("<null>");
    // Stops runaway nesting from exhausting the stack. The nil and null checks come first, so
    // those still read normally at any depth.
    if (depth > kDeepestDescription)
        return QStringLiteral("...");
    const QMetaType type = object.metaType();
    if (type == QMetaType::fromType<PlistRef>()) {
        const PlistRef plist = object.value<PlistRef>();
        if (!plist)
            return QStringLiteral("(null)");
        // A UID is recognised before the type is looked at, so it gets its own form and does not
        // reach the scalar path below.
        if (const std::optional<quint64> uid = plist->asUid())
            return QStringLiteral("{value = %1}").arg(*uid);
        if (plist->type() == PlistValue::Type::Array)
            return describeCollection(*elementsOf(object), depth);
        if (plist->type() == PlistValue::Type::Dictionary)
            return describeDictionary(object, depth);
        // A scalar is unwrapped to an ordinary value and described again at the same depth, since
        // unwrapping adds no level of nesting.
        return describe(valueFromPlist(plist), depth);
    }
    if (type == QMetaType::fromType<NSKeyValueCodingRef>()) {
        const NSKeyValueCodingRef coding = object.value<NSKeyValueCodingRef>();
        return coding ? coding->description() : QStringLiteral("(null)");
    }
    if (type == QMetaType::fromType<NSMutableKeyValueCodingRef>()) {
        const NSMutableKeyValueCodingRef coding = object.value<NSMutableKeyValueCodingRef>();
        return coding ? coding->description() : QStringLiteral("(null)");
    }
    if (type.flags() & QMetaType::PointerToQObject) {
        const QObject *qtObject = object.value<QObject *>();
        if (!qtObject)
            return QStringLiteral("(null)");
        return QStringLiteral("<%1: 0x%2>")
            .arg(QLatin1StringView(qtObject->metaObject()->className()))
            .arg(quintptr(qtObject), 0, 16);
    }
    switch (type.id()) {
    case QMetaType::QString:
        return object.toString();
    // Taken before the general number test below, so true and false read as 1 and 0.
    case QMetaType::Bool:
        return object.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(object.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        return describeData(object.toByteArray());
    case QMetaType::QDateTime: {
        const QDateTime dateTime = object.toDateTime();
        // Converted to UTC to agree with the fixed +0000 in the pattern: noon at two hours east
        // prints as 10:00:00 +0000.
        return dateTime.isValid() ? dateTime.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"))
                                  : QStringLiteral("(null)");
    }
    case QMetaType::QUrl:
        return object.toUrl().toString(QUrl::FullyEncoded);
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return describeCollection(object.toList(), depth);
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return describeDictionary(object, depth);
    default:
        break;
    }
    if (isNumber(object)) {
        // Unsigned types need their own path: the largest 64-bit value, 18446744073709551615, does
        // not fit the signed conversion.
        const bool isUnsigned = type.id() == QMetaType::ULongLong || type.id() == QMetaType::ULong
            || type.id() == QMetaType::UInt || type.id() == QMetaType::UShort || type.id() == QMetaType::UChar;
        return isUnsigned ? QString::number(object.toULongLong()) : QString::number(object.toLongLong());
    }
    if (object.canConvert<QString>())
        return object.toString();
    return QLatin1Char('<') + QLatin1StringView(type.name()) + QLatin1Char('>');
}

// --- the conversions ---

QString pad(QString text, const Conversion &c, int width)
{
    // The width is a minimum: longer text is returned whole, never cut. It counts UTF-16 units,
    // not visible characters.
    if (width <= text.size())
        return text;
    const QString fill(width - text.size(), QLatin1Char(' '));
    return c.leftAlign ? text + fill : fill + text;
}

// The bits of an integer conversion: C's width for its length.
int bitsOf(Length length)
{
    switch (length) {
    case Length::Char:
        return 8;
    case Length::Short:
        return 16;
    case Length::Default:
        return 32;
    // The remaining lengths all take 64 bits, the size of long on 64-bit Unix-like systems.
    default:
        return 64;
    }
}

// An integer conversion's digits with sign, prefix and padding.
QString formatDigits(QString digits, const QString &sign, const QString &prefix, const Conversion &c, int width,
                     int precision)
{
    // A negative precision means none was given. Otherwise it is a minimum number of digits, not
    // counting the sign: 7 with a precision of 3 and a plus flag gives +007.
    if (precision >= 0) {
        if (precision == 0 && digits == QLatin1String("0"))
            digits.clear(); // C: a zero with precision 0 has no digits
        if (digits.size() < precision)
            digits.prepend(QString(precision - digits.size(), QLatin1Char('0')));
    }
    const qsizetype used = sign.size() + prefix.size() + digits.size();
    // Fill zeros go between the sign or prefix and the digits: -42 in a zero-padded width of 6
    // becomes -00042. A given precision switches this off, as in C, and pad then fills with
    // spaces.
    if (c.zeroPad && !c.leftAlign && precision < 0 && width > used)
        digits.prepend(QString(width - used, QLatin1Char('0')));
    return pad(sign + prefix + digits, c, width);
}

QString formatInteger(const QVariant &argument, const Conversion &c, int width, int precision)
{
    // The capital letters D, U and O mean a long argument by themselves, whatever length was
    // parsed.
    const int bits = bitsOf(c.conversion == 'D' || c.conversion == 'U' || c.conversion == 'O' ? Length::Long : c.length);
    // The 64-bit case is separate because shifting a 64-bit value by 64 is undefined in C++.
    const quint64 mask = bits == 64 ? ~quint64(0) : (quint64(1) << bits) - 1;
    // Bit pattern of the value, two's complement as C passes it.
    quint64 pattern = 0;
    if (argument.isValid()) {
        const QMetaType type = argument.metaType();
        if (type.id() == QMetaType::Double || type.id() == QMetaType::Float) {
            const double value = argument.toDouble();
            // Cut towards zero, saturating at the ends as a cast would not.
            if (std::isnan(value))
                pattern = 0;
            else if (value >= 9223372036854775807.0)
                pattern = quint64(std::numeric_limits<qint64>::max());
            else if (value <= -9223372036854775808.0)
                pattern = quint64(std::numeric_limits<qint64>::min());
            else
                pattern = quint64(qint64(value));
        } else if (type.id() == QMetaType::ULongLong || type.id() == QMetaType::ULong) {
            // Read as unsigned so that values above the signed maximum keep their bits.
            pattern = argument.toULongLong();
        } else {
            pattern = quint64(argument.toLongLong());
        }
    }
    // Drops the bits C would not look at: 300 printed with the char length keeps its low eight
    // bits and becomes 44.
    pattern &= mask;
    const char conversion = c.conversion;
    if (conversion == 'd' || conversion == 'i' || conversion == 'D') {
        // Sign-extend from the conversion's width.
        qint64 value = bits == 64 ? qint64(pattern)
                                  : (pattern & (quint64(1) << (bits - 1)) ? qint64(pattern | ~mask) : qint64(pattern));
        const bool negative = value < 0;
        // Negated in unsigned arithmetic, because the most negative 64-bit value has no positive
        // counterpart in the signed type.
        const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
        const QString sign = negative ? QStringLiteral("-")
            : c.plusSign              ? QStringLiteral("+")
            : c.spaceSign             ? QStringLiteral(" ")
                                      : QString();
        return formatDigits(QString::number(magnitude), sign, {}, c, width, precision);
    }
    // The unsigned conversions use the masked pattern as it is, so -1 at 32 bits prints as
    // 4294967295. The plus and space flags have no effect here.
    int base = 10;
    QString prefix;
    if (conversion == 'x' || conversion == 'X') {
        base = 16;
        // As in C, zero gets no 0x even with the alternate flag.
        if (c.alternate && pattern != 0)
            prefix = conversion == 'x' ? QStringLiteral("0x") : QStringLiteral("0X");
    } else if (conversion == 'o' || conversion == 'O') {
        base = 8;
    }
    QString digits = QString::number(pattern, base);
    if (conversion == 'X')
        digits = digits.toUpper();
    // The octal marker is added as a digit, not as a prefix, so it counts towards the precision: 8
    // with a precision of 3 is 010, not 0010.
    if (base == 8 && c.alternate && !digits.startsWith(QLatin1Char('0')))
        digits.prepend(QLatin1Char('0'));
    return formatDigits(digits, {}, prefix, c, width, precision);
}

// printf's "%.Ne" for the value, to read the exponent it rounds to.
int decimalExponent(double magnitude, int significantDigits)
{
    char buffer[64];
    // The exponent is taken after rounding, which can raise it: 9.96 to two digits is 1.0e+01, so
    // the result is 1 and not 0.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                                      significantDigits - 1);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    const std::size_t e = text.find('e');
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so a plus is stepped over first.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    return exponent;
}

QString formatFloating(const QVariant &argument, const Conversion &c, int width, int precision)
{
    const double value = argument.isValid() ? argument.toDouble() : 0.0;
    const char conversion = c.conversion;
    const bool upper = conversion >= 'A' && conversion <= 'Z';
    const char lower = char(upper ? conversion - 'A' + 'a' : conversion);
    // signbit and not a comparison with zero, so that negative zero keeps its minus.
    const bool negative = std::signbit(value);
    const QString sign = negative ? QStringLiteral("-")
        : c.plusSign              ? QStringLiteral("+")
        : c.spaceSign             ? QStringLiteral(" ")
                                  : QString();
    const double magnitude = std::fabs(value);
    // Infinity and NaN are padded with spaces even when zero padding was asked for, since zeros in
    // front of a word would make no sense.
    if (!std::isfinite(magnitude)) {
        QString text = std::isnan(magnitude) ? QStringLiteral("nan") : QStringLiteral("inf");
        return pad(sign + (upper ? text.toUpper() : text), c, width);
    }

    // Enough room for any double in fixed notation with 4096 decimals.
    std::string buffer(std::size_t(format_detail::kLargestWidth) + 400, '\0');
    char *begin = buffer.data();
    char *end = begin + buffer.size();
    std::to_chars_result result{};
    QString prefix;
    const int digits = precision < 0 ? 6 : precision;
    switch (lower) {
    case 'f':
        result = std::to_chars(begin, end, magnitude, std::chars_format::fixed, digits);
        break;
    case 'e':
        result = std::to_chars(begin, end, magnitude, std::chars_format::scientific, digits);
        break;
    case 'g':
        if (!c.alternate) {
            result = std::to_chars(begin, end, magnitude, std::chars_format::general, digits);
        } else {
            // "#": trailing zeros stay, so choose the notation as "%g" does
            // and keep every significant digit.
            const int significant = digits == 0 ? 1 : digits;
            const int exponent = magnitude == 0 ? 0 : decimalExponent(magnitude, significant);
            // For 100 with six significant digits the exponent is 2, so fixed notation with 6 - 1
            // - 2 = 3 decimals gives 100.000. For 0.00001 the exponent is -5, below the limit, and
            // the result is 1.00000e-05.
            if (exponent < significant && exponent >= -4)
                result = std::to_chars(begin, end, magnitude, std::chars_format::fixed, significant - 1 - exponent);
            else
                result = std::to_chars(begin, end, magnitude, std::chars_format::scientific, significant - 1);
        }
        break;
    default: // 'a'
        // to_chars writes no 0x. Keeping it apart from the text lets the zero padding below go
        // after it.
        prefix = upper ? QStringLiteral("0X") : QStringLiteral("0x");
        result = precision < 0 ? std::to_chars(begin, end, magnitude, std::chars_format::hex)
                               : std::to_chars(begin, end, magnitude, std::chars_format::hex, precision);
        break;
    }
    if (result.ec != std::errc())
        return pad(sign + QStringLiteral("?"), c, width);
    QString text = QString::fromLatin1(begin, qsizetype(result.ptr - begin));
    if (c.alternate && !text.contains(QLatin1Char('.'))) {
        // "#" keeps the decimal point even without decimals.
        const qsizetype exponentAt = text.indexOf(QLatin1Char(lower == 'a' ? 'p' : 'e'));
        text.insert(exponentAt < 0 ? text.size() : exponentAt, QLatin1Char('.'));
    }
    // Done after the search for the exponent, which looks for lower-case letters.
    if (upper)
        text = text.toUpper();
    const qsizetype used = sign.size() + prefix.size() + text.size();
    // Unlike for integers, a precision does not switch zero padding off: -3.14159 with width 8 and
    // two decimals is -0003.14.
    if (c.zeroPad && !c.leftAlign && width > used)
        text.prepend(QString(width - used, QLatin1Char('0')));
    return pad(sign + prefix + text, c, width);
}

QString formatCharacter(const QVariant &argument, const Conversion &c, int width)
{
    if (!argument.isValid())
        return pad(QString(), c, width);
    // An argument that is not a number is shown whole, so a string given to a character conversion
    // is not cut to its first letter.
    if (!isNumber(argument))
        return pad(description(argument), c, width);
    const qint64 code = argument.toLongLong();
    // Zero, lone surrogates and values beyond Unicode's last code point yield no character, but
    // the width is still filled.
    if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return pad(QString(), c, width);
    const char32_t character = char32_t(code);
    return pad(QString::fromUcs4(&character, 1), c, width);
}

QString formatConversion(const Conversion &c, const QVariantList &arguments)
{
    // Positions count from 1. One outside the list gives an invalid value, so a format with too
    // few arguments prints nil or zero instead of reading past the end.
    auto argumentAt = [&arguments](int position) {
        return position >= 1 && position <= arguments.size() ? arguments.at(position - 1) : QVariant();
    };
    int width = c.width;
    // A copy, because a negative width taken from an argument has to turn on left alignment.
    Conversion conversion = c;
    if (c.widthArgument) {
        const qint64 given = argumentAt(c.widthArgument).toLongLong();
        // A negative width from an argument means "-" with its size.
        if (given < 0)
            conversion.leftAlign = true;
        // Capped so that a huge number among the arguments cannot ask for an equally huge string.
        width = int(std::min<qint64>(given < 0 ? -given : given, format_detail::kLargestWidth));
    }
    int precision = c.precision;
    if (c.precisionArgument) {
        const qint64 given = argumentAt(c.precisionArgument).toLongLong();
        // A negative precision from an argument counts as none given, as in C.
        precision = given < 0 ? -1 : int(std::min<qint64>(given, format_detail::kLargestWidth));
    }
    const QVariant argument = argumentAt(c.argument);

    switch (c.conversion) {
    case '%':
        return QStringLiteral("%");
    case 'n':
        return {}; // never writes a count anywhere
    case '@':
        return pad(description(argument), conversion, width);
    case 's':
    case 'S': {
        QString text = description(argument);
        // Nil is exempt from the cut, so it reads (null) in full even with a precision of 3.
        if (precision >= 0 && argument.isValid())
            text.truncate(precision);
        return pad(text, conversion, width);
    }
    case 'p':
        // An object with an identity prints its address, another value its description, and nil
        // 0x0.
        if (const void *identity = objectIdentity(argument))
            return pad(QStringLiteral("0x%1").arg(quintptr(identity), 0, 16), conversion, width);
        return pad(argument.isValid() ? description(argument) : QStringLiteral("0x0"), conversion, width);
    case 'c':
    case 'C':
        return formatCharacter(argument, conversion, width);
    default:
        break;
    }
    // A numeric conversion of an object that is not a number shows the
    // object; nil is a zero, as a nil pointer is.
    if (argument.isValid() && !isNumber(argument))
        return pad(description(argument), conversion, width);
    // Any letter not handled by now goes to formatFloating, whose own default is hexadecimal
    // notation.
    if (std::string_view("dDiuUxXoO").find(c.conversion) != std::string_view::npos)
        return formatInteger(argument, conversion, width, precision);
    return formatFloating(argument, conversion, width, precision);
}

} // namespace

QString description(const QVariant &object)
{
    return describe(object, 0);
}

QString stringWithFormat(QStringView format, const QVariantList &arguments)
{
    const char16_t *text = format.utf16();
    const std::size_t size = std::size_t(format.size());
    QString result;
    result.reserve(format.size());
    int next = 1;
    // Start of the literal text not yet copied. It moves only past a valid conversion, so ordinary
    // text is appended in whole runs.
    std::size_t literalStart = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] != u'%')
            continue;
        const Conversion c = format_detail::parseConversion(text, size, i, next);
        if (!c.valid)
            continue; // written with the literal text around it
        result += format.mid(qsizetype(literalStart), qsizetype(i - literalStart));
        result += formatConversion(c, arguments);
        // One less than the end because the loop adds one. In "a%db" the conversion starts at 1
        // and ends at 3, so i becomes 2 and the scan goes on at b.
        i = c.end - 1;
        literalStart = c.end;
    }
    // Adds what follows the last conversion, or the entire format when it held none.
    result += format.mid(qsizetype(literalStart));
    return result;
}

} // namespace platform
