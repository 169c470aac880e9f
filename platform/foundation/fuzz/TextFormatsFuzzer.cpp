// Fuzz checks for the text formats we read from anywhere: a format filled
// with object arguments, a URL's component ranges, and Mac OS Roman with its
// escapes. Each input is used as all three.
//  - formatting never fails, and its output is bounded by the format's size;
//  - every component range lies in the bytes, inside its range with
//    separators, and a missing one is an empty place in the bytes;
//  - Mac OS Roman bytes decode and encode back to themselves, and the
//    escaped form of any text reads back to that text (composed).
//
// The fuzzer (text_formats_fuzzer, clang only) runs these on generated
// inputs; the tests run them over the seeds in fuzz/text-formats.

#include "platform/foundation/MacRomanEncoding.h"
#include "platform/foundation/ObjectFormatting.h"
#include "platform/foundation/URLByteRanges.h"

#include <QByteArray>
#include <QVariantList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failed(const char *what)
{
    std::fprintf(stderr, "text_formats_fuzzer: %s\n", what);
    std::abort();
}

void checkFormatting(const QByteArray &bytes)
{
    const QString format = QString::fromUtf8(bytes);
    static const QVariantList arguments{QStringLiteral("text"), 42, -1.5, QVariant(), QVariantList{1, QStringLiteral("x")},
                                        QByteArray("\x01\x02"), true, qint64(-1) << 40};
    const QString text = platform::stringWithFormat(format, arguments);
    // Each conversion writes at most a width's worth, or an argument's
    // description, or a number in full: far less than this per character.
    if (text.size() > qsizetype(format.size()) * 5000 + 64)
        failed("formatting wrote more than its bound");
}

void checkRanges(const QByteArray &bytes)
{
    for (int type = kCFURLComponentScheme; type <= kCFURLComponentFragment; ++type) {
        CFRange with;
        const CFRange range = platform::byteRangeForComponent(bytes, CFURLComponentType(type), &with);
        const CFIndex size = bytes.size();
        if (with.location < 0 || with.length < 0 || with.location + with.length > size)
            failed("a range with separators outside the bytes");
        if (range.location == kCFNotFound) {
            if (range.length != 0 || with.length != 0)
                failed("a missing component with bytes");
            continue;
        }
        if (range.location < 0 || range.length < 0 || range.location + range.length > size)
            failed("a component outside the bytes");
        if (range.location < with.location || range.location + range.length > with.location + with.length)
            failed("a component outside its separators");
    }
}

// Reads the escaped form back: "\\" is a backslash, "\u{HEX}" a code point.
QString unescape(const QString &text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\\') {
            plain += text.at(i);
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == u'\\') {
            plain += u'\\';
            ++i;
            continue;
        }
        const qsizetype close = text.indexOf(u'}', i);
        if (!text.mid(i, 3).startsWith(QStringLiteral("\\u{")) || close < 0)
            failed("a backslash that starts no escape");
        bool ok = false;
        const uint codePoint = text.mid(i + 3, close - i - 3).toUInt(&ok, 16);
        if (!ok)
            failed("an escape without a number");
        const char32_t character = char32_t(codePoint);
        plain += QString::fromUcs4(&character, 1);
        i = close;
    }
    return plain;
}

void checkMacRoman(const QByteArray &bytes)
{
    if (platform::encodeMacRoman(platform::decodeMacRoman(bytes)) != bytes)
        failed("Mac OS Roman bytes do not come back");
    const QString text = QString::fromUtf8(bytes);
    const QString composed = text.normalized(QString::NormalizationForm_C);
    if (unescape(platform::decodeMacRoman(platform::encodeMacRomanEscaped(text))) != composed)
        failed("the escaped form loses text");
}

} // namespace

int textFormatsFuzzOne(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    checkFormatting(bytes);
    checkRanges(bytes);
    checkMacRoman(bytes);
    return 0;
}

#ifdef TEXT_FORMATS_FUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return textFormatsFuzzOne(data, size);
}
#endif
