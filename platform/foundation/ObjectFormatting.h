#pragma once
// Text of objects, and formats filled with objects, as the Mac's string
// formatting does them ("%@", "%d", "%5.1f", "%2$@", ...), made safe:
//  - every conversion takes its argument from the list it is given, and
//    one beyond the list is nil, so no format ever reads past its arguments;
//  - an argument of another kind than the conversion expects is written as
//    its description ("%d" of a string writes the string), never
//    reinterpreted;
//  - "%n" writes nothing anywhere; widths and precisions above 4096 are
//    taken as 4096, so a format cannot make us spend without bound.
// A format given at run time is for the few operations whose purpose it is
// (a format string with an array of arguments); a format in our own code is
// a literal (ObjectFormat), checked when it is compiled.

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace platform {

// The Mac's description of an object: "(null)" for nil, "<null>" for the
// null object, strings as they are, numbers in decimal (booleans 1 and 0),
// data as "<0102abcd ef>", dates as "2001-01-01 00:00:00 +0000" (UTC),
// arrays as "(\n    a,\n    b\n)", dictionaries as "{\n    k = v;\n}" with
// their keys sorted; strings inside collections are quoted where needed.
QString description(const QVariant &object);

// The format filled with the arguments (see above).
QString stringWithFormat(QStringView format, const QVariantList &arguments);

namespace format_detail {

constexpr int kLargestWidth = 4096;
constexpr int kLargestArgument = 4096;

enum class Length { Default, Char, Short, Long, LongLong, LongDouble, IntMax, Size, PtrDiff };

// One conversion of a format, from "%" to its conversion character.
struct Conversion {
    bool valid = false;    // false: not a conversion; its text is written as it is
    std::size_t end = 0;   // just past it
    char conversion = 0;
    int argument = 0;      // 1-based; 0 for "%%"
    int width = -1;        // -1: none
    int widthArgument = 0; // "*": 1-based argument that gives the width
    int precision = -1;    // -1: none
    int precisionArgument = 0;
    bool leftAlign = false, plusSign = false, spaceSign = false, alternate = false, zeroPad = false;
    Length length = Length::Default;
};

template <typename Char>
constexpr bool isDigit(Char c)
{
    return c >= Char('0') && c <= Char('9');
}

// Reads a decimal number; saturates at the limit.
template <typename Char>
constexpr int readNumber(const Char *text, std::size_t size, std::size_t &i, int limit)
{
    int value = 0;
    while (i < size && isDigit(text[i])) {
        value = value > (limit - int(text[i] - Char('0'))) / 10 ? limit : value * 10 + int(text[i] - Char('0'));
        ++i;
    }
    return value;
}

// "n$" right here: its n, else 0 with nothing read.
template <typename Char>
constexpr int readPosition(const Char *text, std::size_t size, std::size_t &i)
{
    std::size_t j = i;
    const int position = readNumber(text, size, j, kLargestArgument);
    if (j > i && j < size && text[j] == Char('$') && position > 0) {
        i = j + 1;
        return position;
    }
    return 0;
}

constexpr bool isConversionCharacter(char c)
{
    return std::string_view("@dDiuUxXoOfFeEgGaAcCsSpn%").find(c) != std::string_view::npos;
}

// Parses the conversion that starts at text[start] == '%'. Sequential
// arguments are numbered from nextArgument on, which it advances.
template <typename Char>
constexpr Conversion parseConversion(const Char *text, std::size_t size, std::size_t start, int &nextArgument)
{
    Conversion c;
    std::size_t i = start + 1;
    int sequential = nextArgument;
    auto take = [&sequential](int position) { return position > 0 ? position : sequential++; };

    const int position = readPosition(text, size, i);
    for (; i < size; ++i) {
        const Char f = text[i];
        if (f == Char('-'))
            c.leftAlign = true;
        else if (f == Char('+'))
            c.plusSign = true;
        else if (f == Char(' '))
            c.spaceSign = true;
        else if (f == Char('#'))
            c.alternate = true;
        else if (f == Char('0'))
            c.zeroPad = true;
        else if (f != Char('\''))
            break;
    }
    if (i < size && text[i] == Char('*')) {
        ++i;
        c.widthArgument = take(readPosition(text, size, i));
    } else if (i < size && isDigit(text[i])) {
        c.width = readNumber(text, size, i, kLargestWidth);
    }
    if (i < size && text[i] == Char('.')) {
        ++i;
        if (i < size && text[i] == Char('*')) {
            ++i;
            c.precisionArgument = take(readPosition(text, size, i));
        } else {
            c.precision = readNumber(text, size, i, kLargestWidth);
        }
    }
    if (i < size) {
        const Char l = text[i];
        if (l == Char('h')) {
            ++i;
            c.length = Length::Short;
            if (i < size && text[i] == Char('h')) {
                ++i;
                c.length = Length::Char;
            }
        } else if (l == Char('l')) {
            ++i;
            c.length = Length::Long;
            if (i < size && text[i] == Char('l')) {
                ++i;
                c.length = Length::LongLong;
            }
        } else if (l == Char('q')) {
            ++i;
            c.length = Length::LongLong;
        } else if (l == Char('L')) {
            ++i;
            c.length = Length::LongDouble;
        } else if (l == Char('j')) {
            ++i;
            c.length = Length::IntMax;
        } else if (l == Char('z')) {
            ++i;
            c.length = Length::Size;
        } else if (l == Char('t')) {
            ++i;
            c.length = Length::PtrDiff;
        }
    }
    if (i >= size || text[i] > Char(0x7F) || !isConversionCharacter(char(text[i])))
        return Conversion{}; // not a conversion: written as it is, takes nothing
    c.conversion = char(text[i]);
    c.end = i + 1;
    c.valid = true;
    if (c.conversion != '%')
        c.argument = take(position);
    nextArgument = sequential;
    return c;
}

// How many arguments the format reads: the highest argument any conversion
// (or "*") names.
template <typename Char>
constexpr int argumentsRequired(const Char *text, std::size_t size)
{
    int required = 0;
    int next = 1;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] != Char('%'))
            continue;
        const Conversion c = parseConversion(text, size, i, next);
        if (!c.valid)
            continue;
        for (int used : {c.argument, c.widthArgument, c.precisionArgument})
            required = used > required ? used : required;
        i = c.end - 1;
    }
    return required;
}

// Raised in a constant expression, this stops the compilation.
inline void formatAsksForMoreArgumentsThanItIsGiven() {}

} // namespace format_detail

// A format written in our own code: a literal, whose conversions the
// compiler counts against the arguments that go with it.
template <typename... Arguments>
class ObjectFormat
{
public:
    template <std::size_t N>
    consteval ObjectFormat(const char (&text)[N]) : m_text(text, N - 1)
    {
        if (format_detail::argumentsRequired(m_text.data(), m_text.size()) > int(sizeof...(Arguments)))
            format_detail::formatAsksForMoreArgumentsThanItIsGiven();
    }

    QString text() const { return QString::fromUtf8(m_text.data(), qsizetype(m_text.size())); }

private:
    std::string_view m_text;
};

template <typename... Arguments>
using ObjectFormatString = ObjectFormat<std::type_identity_t<Arguments>...>;

// An argument as the object a format takes: texts as strings, the rest as
// their QVariant.
inline QVariant formatArgument(const char *text) { return text ? QVariant(QString::fromUtf8(text)) : QVariant(); }
inline QVariant formatArgument(const QString &text) { return text; }
inline QVariant formatArgument(QStringView text) { return text.toString(); }
inline QVariant formatArgument(const QVariant &value) { return value; }
template <typename T>
QVariant formatArgument(const T &value)
{
    return QVariant::fromValue(value);
}

template <typename... Arguments>
QString stringWithFormat(ObjectFormatString<Arguments...> format, const Arguments &...arguments)
{
    return stringWithFormat(format.text(), QVariantList{formatArgument(arguments)...});
}

} // namespace platform
