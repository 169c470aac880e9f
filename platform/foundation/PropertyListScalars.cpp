// The scalar forms both property-list formats share: text checks, the XML
// spellings of integers, reals, dates and data, and the writers' common
// pre-flight check.

#include "platform/foundation/PropertyListCodec.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <unordered_set>

namespace platform::plistcodec {

namespace {

bool isXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

QStringView trimmed(QStringView text)
{
    while (!text.isEmpty() && isXmlSpace(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isXmlSpace(text.back()))
        text.chop(1);
    return text;
}

// ASCII digits only, unlike QChar::isDigit, so subtracting u'0' from an accepted character gives 0
// to 9.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Rounds down for negative years too, as plain division would round toward zero; yoe then
    // stays within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Days since 1 March. For 2001-01-01 the year becomes 2000, so era is 5, yoe 0 and doy 306;
    // the result is 5 * 146097 + 306 - 719468 = 11323.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// Undoes daysFromCivil. 11323 gives era 5, doe 306, yoe 0 and mp 10, so day 1, month 1 and, with
// the step back from March-based years, 2001.
void civilFromDays(qint64 z, qint64 *year, unsigned *month, unsigned *day)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on day 146096 alone,
    // the final leap day of an era, which would otherwise give year 400 instead of 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = qint64(yoe) + era * 400 + (*month <= 2);
}

bool isLeap(qint64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(qint64 y, unsigned m)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

const qint64 kDaysTo2001 = daysFromCivil(2001, 1, 1);

int base64Digit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return -1;
}

locale_t cLocale()
{
    // Made once, on first use. strtod_l needs it so that the decimal point is a dot whatever
    // locale the process has set.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

QString textProblem(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isNull())
            return QStringLiteral("a string contains a NUL character");
        if (c.isHighSurrogate()) {
            // The pair is stepped over whole, so a low surrogate met by the loop itself has no
            // high one before it.
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            return QStringLiteral("a string contains a lone surrogate");
        }
        if (c.isLowSurrogate())
            return QStringLiteral("a string contains a lone surrogate");
    }
    return {};
}

QString utf8Problem(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c == 0)
                return QStringLiteral("a NUL byte at offset %1").arg(i);
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        // The smallest code point that needs this length; anything below it is an overlong form.
        char32_t minimum = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, code = c & 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, code = c & 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            // Leads F5 to F7 pass here and are refused by the upper limit below.
            length = 4, code = c & 0x07, minimum = 0x10000;
        } else {
            return QStringLiteral("invalid UTF-8 at offset %1").arg(i);
        }
        if (i + length > n)
            return QStringLiteral("truncated UTF-8 at offset %1").arg(i);
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return QStringLiteral("invalid UTF-8 at offset %1").arg(i);
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // C0 80 decodes to 0, below the minimum of 0x80, and ED A0 80 decodes to the surrogate
        // 0xD800; both are refused.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QStringLiteral("invalid UTF-8 at offset %1").arg(i);
        i += length;
    }
    return {};
}

PlistRef parseInteger(QStringView text, QString *error)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    // Also catches a sign with nothing after it.
    if (text.isEmpty()) {
        *error = QStringLiteral("an empty integer");
        return nullptr;
    }
    // A lone 0 is fine, also as -0; 007 and 0x1F stop here.
    if (text.size() > 1 && text.front() == u'0') {
        *error = QStringLiteral("an integer with a leading zero (octal or hex are not accepted)");
        return nullptr;
    }
    quint64 magnitude = 0;
    for (QChar c : text) {
        if (!isDigit(c)) {
            *error = QStringLiteral("an integer with characters other than digits");
            return nullptr;
        }
        const unsigned digit = c.unicode() - u'0';
        // Tests before multiplying, so nothing wraps. At 1844674407370955161 a further digit 5
        // gives the largest 64-bit value and passes, while 6 is refused.
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10) {
            *error = QStringLiteral("an integer out of the 64-bit range");
            return nullptr;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // The negative range reaches one further than the positive: 2^63 itself is allowed and
        // gives INT64_MIN.
        if (magnitude > quint64(1) << 63) {
            *error = QStringLiteral("an integer out of the 64-bit range");
            return nullptr;
        }
        // Unsigned subtraction yields the two's complement bits without signed overflow; 5 becomes
        // FFFFFFFFFFFFFFFB.
        return PlistBuilder::makeInteger(0 - magnitude, false);
    }
    // Flagged unsigned only above INT64_MAX; encodeScalar picks the 16-byte binary form by this
    // flag.
    return PlistBuilder::makeInteger(magnitude, magnitude > quint64(std::numeric_limits<qint64>::max()));
}

std::optional<double> parseReal(QStringView text)
{
    text = trimmed(text);
    const QString lower = text.toString().toLower();
    if (lower == u"nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (lower == u"infinity" || lower == u"+infinity" || lower == u"inf" || lower == u"+inf")
        return std::numeric_limits<double>::infinity();
    if (lower == u"-infinity" || lower == u"-inf")
        return -std::numeric_limits<double>::infinity();

    // [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Digits on both sides of the point count together, so "5." and ".5" pass and "." does not.
    // nonZero is kept for the underflow test at the end.
    qsizetype digits = 0;
    bool nonZero = false;
    while (i < n && isDigit(text[i]))
        nonZero |= text[i] != u'0', ++i, ++digits;
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i]))
            nonZero |= text[i] != u'0', ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < n && isDigit(text[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    // The grammar is checked in full before strtod_l, which would also take forms such as
    // hexadecimal floats.
    if (i != n)
        return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    const char *begin = ascii.constData();
    const char *begin2 = begin[0] == '+' ? begin + 1 : begin;
    char *end = nullptr;
    const double value = strtod_l(begin2, &end, cLocale());
    if (end != ascii.constData() + ascii.size())
        return std::nullopt;
    // 1e999 becomes infinite and 1e-999 becomes 0 despite a nonzero digit, so both are refused;
    // 0e5 is a true zero and passes.
    if (std::isinf(value) || (value == 0 && nonZero))
        return std::nullopt; // out of the double's range
    return value;
}

QString formatReal(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0") : QStringLiteral("0"); // Qt drops the sign
    // The shortest digits that read back as the same double.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> parseIsoDate(QStringView text)
{
    text = trimmed(text);
    // YYYY-MM-DDTHH:MM:SSZ
    static const char pattern[] = "dddd-dd-ddTdd:dd:ddZ";
    // The exact length makes the fixed positions below valid to index.
    if (text.size() != 20)
        return std::nullopt;
    for (int i = 0; i < 20; ++i) {
        if (pattern[i] == 'd' ? !isDigit(text[i]) : text[i] != QLatin1Char(pattern[i]))
            return std::nullopt;
    }
    auto number = [&](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i)
            value = value * 10 + (text[i].unicode() - u'0');
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // The tests run left to right: the month is known to be valid before daysInMonth uses it as a
    // table index.
    if (month < 1 || month > 12 || day < 1 || unsigned(day) > daysInMonth(year, unsigned(month)))
        return std::nullopt;
    // A leap second, 60, is refused.
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // 2001-01-02T00:00:01Z is 1 day and 1 second, so 86401; dates before 2001 come out negative.
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day)) - kDaysTo2001;
    return double(days * 86400 + hour * 3600 + minute * 60 + second);
}

std::optional<QString> formatIsoDate(double secondsSince2001)
{
    // The Mac writes whole seconds, the fraction dropped (toward the past).
    if (!std::isfinite(secondsSince2001) || std::fabs(secondsSince2001) > 1.0e12)
        return std::nullopt;
    // The bound above keeps the conversion in range. -0.5 becomes -1, one second before 2001.
    const auto seconds = qint64(std::floor(secondsSince2001));
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    // Division rounds toward zero, so -1 gives day 0 and rest -1; this turns it into day -1 and
    // rest 86399, or 23:59:59.
    if (rest < 0)
        rest += 86400, --days;
    qint64 year;
    unsigned month, day;
    civilFromDays(days + kDaysTo2001, &year, &month, &day);
    if (year < 0 || year > 9999)
        return std::nullopt;
    return QString::asprintf("%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(year), month, day,
                             static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                             static_cast<long long>(rest % 60));
}

std::optional<QByteArray> decodeBase64(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4 + 3);
    quint32 group = 0;
    int inGroup = 0;
    int padding = 0;
    for (QChar c : text) {
        if (isXmlSpace(c))
            continue;
        if (c == u'=') {
            // Padding may start only after two or three digits of a group and may only complete it
            // to four.
            if (inGroup < 2 || ++padding + inGroup > 4)
                return std::nullopt;
            continue;
        }
        if (padding > 0)
            return std::nullopt; // something after the padding
        const int digit = base64Digit(c);
        if (digit < 0)
            return std::nullopt;
        group = (group << 6) | quint32(digit);
        if (++inGroup == 4) {
            out.append(char(group >> 16)).append(char(group >> 8)).append(char(group));
            group = 0, inGroup = 0;
        }
    }
    if (inGroup == 0)
        return padding == 0 ? std::optional(out) : std::nullopt;
    if (inGroup + padding != 4)
        return std::nullopt; // unpadded
    if (inGroup == 2) {
        // Two digits carry 12 bits for one byte. "QQ==" gives 0x410, hence 0x41; "QR==" gives
        // 0x411 and is refused.
        if (group & 0xF)
            return std::nullopt; // bits that a canonical encoder leaves zero
        out.append(char(group >> 4));
    } else {
        // Three digits carry 18 bits for two bytes, leaving two spare.
        if (group & 0x3)
            return std::nullopt;
        out.append(char(group >> 10)).append(char(group >> 2));
    }
    return out;
}

QString checkWritable(const PlistValue &value, const PlistLimits &limits)
{
    struct Frame {
        const PlistValue *container;
        size_t next;
    };
    std::vector<Frame> stack;
    // Holds only the containers on the stack, so one shared by two siblings is no cycle.
    std::unordered_set<const PlistValue *> onPath;
    qsizetype objects = 0;

    // Visits one value: counts it, checks it, and enters it if a container.
    auto visit = [&](const PlistValue &item) -> QString {
        // Counts each appearance, as the reader does, so a shared subtree counts again every time.
        if (++objects > limits.maxObjects)
            return QStringLiteral("more than %1 objects").arg(limits.maxObjects);
        if (const auto text = item.asString()) {
            if (QString problem = textProblem(*text); !problem.isEmpty())
                return problem;
        }
        if (!item.isContainer())
            return {};
        if (onPath.count(&item))
            return QStringLiteral("the value contains itself (a cycle)");
        // The stack holds the ancestors, so a limit of 1 admits a root container and refuses one
        // inside it.
        if (qsizetype(stack.size()) >= limits.maxDepth)
            return QStringLiteral("nested deeper than %1 containers").arg(limits.maxDepth);
        onPath.insert(&item);
        stack.push_back({&item, 0});
        return {};
    };

    if (QString problem = visit(value); !problem.isEmpty())
        return problem;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        const PlistValue *child = nullptr;
        if (const auto array = frame.container->asArray()) {
            if (frame.next < array->items().size())
                child = array->items()[frame.next].get();
        } else {
            // visit() pushes only containers, so one that is not an array is taken as a
            // dictionary.
            const auto &entries = static_cast<const PlistDictionary *>(frame.container)->entries();
            if (frame.next < entries.size()) {
                if (++objects > limits.maxObjects)
                    return QStringLiteral("more than %1 objects").arg(limits.maxObjects);
                if (QString problem = textProblem(entries[frame.next].first); !problem.isEmpty())
                    return problem;
                child = entries[frame.next].second.get();
            }
        }
        if (!child) {
            onPath.erase(frame.container);
            stack.pop_back();
            continue;
        }
        // Must precede visit(), whose push may move the frames and leave this reference dangling.
        ++frame.next;
        if (QString problem = visit(*child); !problem.isEmpty())
            return problem;
    }
    return {};
}

} // namespace platform::plistcodec
