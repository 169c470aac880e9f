/*
 * Checks the text made from a format and a list of objects, and the description an object has by
 * itself. Static assertions cover the counting of arguments at compile time. Tables then compare
 * exact results, snprintf serves as the reference for numbers, and further tests cover the limits
 * on widths, the variant for literal formats and the layout of collections.
 */
#include "platform/foundation/ObjectFormatting.h"

#include "platform/foundation/KeyValueCoding.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using platform::stringWithFormat;
using platform::format_detail::argumentsRequired;

// The compiler counts what a literal format reads.
static_assert(argumentsRequired("plain", 5) == 0);
// The second argument is the length of the format without its terminating zero.
static_assert(argumentsRequired("%@ and %d", 9) == 2);
// A doubled percent sign writes itself and reads no argument.
static_assert(argumentsRequired("%% %@", 5) == 1);
// Each star reads an argument of its own, so width, precision and value make three.
static_assert(argumentsRequired("%*.*f", 5) == 3);
// With numbered arguments the highest position counts, so three are required although the second
// is not read.
static_assert(argumentsRequired("%3$@ %1$@", 9) == 3);
// An unknown conversion and a lone percent sign at the end read nothing.
static_assert(argumentsRequired("%k %", 4) == 0);

TEST(ObjectFormatting, ConversionsTakeOnlyTheArgumentsGiven)
{
    // Integers are cut to the size the conversion names before they are written: 300 as %hhd
    // leaves 300 - 256 = 44, 65537 as %hx leaves 1, and 2 to the power of 40 as %d leaves 0
    // because its low 32 bits are empty. With %lld the same number comes out whole.
    const struct {
        const char *format;
        // The list may be shorter than the format demands: a missing object prints as "(null)" and
        // a missing number as 0. An argument may also be used up without output, as %n does, so
        // that the %@ after it takes the second one. A negative width given through a star means
        // left alignment, so -4 and 7 give "7" and three spaces.
        QVariantList arguments;
        const char *expected;
    } cases[] = {
        {"%@ and %@", {QStringLiteral("one"), QStringLiteral("two")}, "one and two"},
        {"%@ %@ %@", {QStringLiteral("a"), QStringLiteral("b")}, "a b (null)"},
        {"%d|%@", {}, "0|(null)"},
        {"%2$@ %1$@ %2$@", {QStringLiteral("x"), QStringLiteral("y")}, "y x y"},
        {"%5$@", {1, 2}, "(null)"},
        {"%d of %s", {3, QStringLiteral("three")}, "3 of three"},
        {"%d", {QStringLiteral("not a number")}, "not a number"},
        {"%5d|%-5d|%05d|%+d|% d", {42, 42, 42, 42, 42}, "   42|42   |00042|+42| 42"},
        {"%*d|%-*d", {4, 7, 3, 7}, "   7|7  "},
        {"%*d", {-4, 7}, "7   "},
        {"%.3d|%.0d|%#x|%#o|%X", {7, 0, 255, 8, 48879}, "007||0xff|010|BEEF"},
        {"%x|%lx|%hx|%hhd", {-1, -1, 65537, 300}, "ffffffff|ffffffffffffffff|1|44"},
        {"%u|%lu", {-1, qint64(-1)}, "4294967295|18446744073709551615"},
        {"%d", {qint64(1) << 40}, "0"},
        {"%lld", {qint64(1) << 40}, "1099511627776"},
        {"%.2f|%e|%g|%G", {3.14159, 1234.5, 0.0001, 1e20}, "3.14|1.234500e+03|0.0001|1E+20"},
        {"%#.0f|%#g|%08.2f|%-8.1f|", {3.0, 1.5, -3.14159, 2.25}, "3.|1.50000|-0003.14|2.2     |"},
        {"%a", {1.0}, "0x1p+0"},
        {"%f|%F", {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}, "inf|-INF"},
        {"%c%c%C", {72, 105, 0x263A}, "Hi\u263a"},
        {"%5.2s|%-4@|", {QStringLiteral("abcdef"), QStringLiteral("x")}, "   ab|x   |"},
        {"%n%@", {1, QStringLiteral("after")}, "after"},
        {"100%, sure", {}, "100%, sure"},
        {"100% sure", {}, "100(null)ure"}, // "% s" is a conversion: why a text from elsewhere is no format
        {"50%", {}, "50%"},
        {"%k%%", {}, "%k%"},
        {"%@", {platform::nullObject()}, "<null>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stringWithFormat(QString::fromUtf8(c.format), c.arguments), QString::fromUtf8(c.expected))
            << c.format;
}

TEST(ObjectFormatting, NumbersComeOutAsTheCLibraryWritesThem)
{
    // Each case is a literal for snprintf and the same text for us.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const char *integerFormats[] = {"%d", "%i", "%+d", "% d", "%08d", "%-8d|", "%.5d", "%8.3d", "%x", "%#X", "%o", "%#o", "%u"};
    for (const char *format : integerFormats) {
        // The lowest int is written as a subtraction because 2147483648 does not fit an int, and
        // its negation would have a wider type than %d reads.
        for (int value : {0, 1, -1, 42, -42, 2147483647, -2147483647 - 1}) {
            char expected[64];
            std::snprintf(expected, sizeof expected, format, value);
            EXPECT_EQ(stringWithFormat(QString::fromLatin1(format), {value}), QString::fromLatin1(expected))
                << format << " " << value;
        }
    }
    const char *realFormats[] = {"%f", "%.0f", "%.3f", "%e", "%.2E", "%g", "%.3g", "%#g", "%+.1f", "%010.3f", "%G", "%a", "%.2a"};
    for (const char *format : realFormats) {
        // Negative zero checks that the sign survives. The values 0.5, 2.5 and -1.25 are exact in
        // binary, so with %.0f or %+.1f they are true ties and the direction of rounding has to
        // agree too.
        for (double value : {0.0, -0.0, 1.0, 0.5, 2.5, -1.25, 123456789.125, 1e-7, 6.02e23, 0.1}) {
            // The longest result comes from %f with 6.02e23: 24 digits, the point and 6 decimals,
            // 31 characters in all.
            char expected[128];
            std::snprintf(expected, sizeof expected, format, value);
            EXPECT_EQ(stringWithFormat(QString::fromLatin1(format), {value}), QString::fromLatin1(expected))
                << format << " " << value;
        }
    }
#pragma GCC diagnostic pop
}

TEST(ObjectFormatting, WidthsAndPrecisionsAreBounded)
{
    // The width has more digits than an int can hold, so it must be limited while it is read and
    // not wrap round. The result is the digit padded to 4096 characters.
    EXPECT_EQ(stringWithFormat(QStringLiteral("%999999999999d"), {1}).size(), 4096);
    // A width that comes from an argument goes by the same limit as one written in the format.
    EXPECT_EQ(stringWithFormat(QStringLiteral("%*d"), {2147483647, 1}).size(), 4096);
    EXPECT_EQ(stringWithFormat(QStringLiteral("%.999999999f"), {1.0}).size(), 4098); // "1." and 4096 zeros
    // A position too large for an int must count as a missing argument, not wrap round to one that
    // exists.
    EXPECT_EQ(stringWithFormat(QStringLiteral("%9999999999$@"), {1}), QStringLiteral("(null)"));
}

TEST(ObjectFormatting, LiteralFormatsTakeTheirArgumentsAsObjects)
{
    EXPECT_EQ(platform::stringWithFormat("%@ has %d items (%@)", QStringLiteral("list"), 3, "text"),
              QStringLiteral("list has 3 items (text)"));
    // A nil object still counts as the argument that the literal requires; it only prints as
    // "(null)".
    EXPECT_EQ(platform::stringWithFormat<QVariant>("%@", QVariant()), QStringLiteral("(null)"));
}

TEST(ObjectFormatting, DescriptionsOfObjects)
{
    auto dictionary = platform::PlistDictionary::create();
    // The later key is set first, so the expected output shows sorting and not the order of
    // insertion.
    dictionary->set(QStringLiteral("b key"), platform::PlistValue::fromInteger(2));
    dictionary->set(QStringLiteral("a"), platform::PlistValue::fromString(QStringLiteral("x y")));
    // A string by itself is printed as it is, while inside a collection it is quoted when it is
    // empty or holds a space or a character to be escaped. Data is written in groups of four
    // bytes, so five bytes give "<0102abcd ef>". Each nested level indents by four more spaces.
    const struct {
        const char *name;
        QVariant object;
        const char *expected;
    } cases[] = {
        {"nil", QVariant(), "(null)"},
        {"null", platform::nullObject(), "<null>"},
        {"string", QStringLiteral("as is \"quoted\""), "as is \"quoted\""},
        {"integer", qint64(-5), "-5"},
        {"unsigned", quint64(18446744073709551615ull), "18446744073709551615"},
        {"real", 0.1, "0.1"},
        {"bool", true, "1"},
        {"data", QByteArray("\x01\x02\xab\xcd\xef", 5), "<0102abcd ef>"},
        {"date", QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), "1970-01-01 00:00:00 +0000"},
        {"empty list", QVariantList(), "(\n)"},
        {"list", QVariantList{1, QStringLiteral("plain"), QStringLiteral("two words"), QString()},
         "(\n    1,\n    plain,\n    \"two words\",\n    \"\"\n)"},
        {"nested", QVariantList{QVariantList{QStringLiteral("in")}}, "(\n    (\n        in\n    )\n)"},
        {"dictionary, keys sorted", QVariant::fromValue(platform::PlistRef(dictionary)),
         "{\n    a = \"x y\";\n    \"b key\" = 2;\n}"},
        {"escapes in a collection", QVariantList{QStringLiteral("line\nbreak \u00e9")},
         "(\n    \"line\\nbreak \\U00e9\"\n)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::description(c.object), QString::fromUtf8(c.expected)) << c.name;
}

} // namespace
