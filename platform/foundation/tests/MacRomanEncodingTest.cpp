#include "platform/foundation/MacRomanEncoding.h"

#include <gtest/gtest.h>

#include <QSet>

#include <iconv.h>

#include <array>

namespace {

// glibc's own table for the encoding, as a second opinion.
std::optional<QString> decodeWithIconv(const QByteArray &bytes)
{
    iconv_t converter = iconv_open("UTF-16LE", "MACINTOSH");
    if (converter == iconv_t(-1))
        return std::nullopt;
    QByteArray input = bytes;
    QByteArray output(bytes.size() * 4, '\0');
    char *in = input.data();
    char *out = output.data();
    size_t inLeft = size_t(input.size());
    size_t outLeft = size_t(output.size());
    const size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (done == size_t(-1))
        return std::nullopt;
    output.truncate(output.size() - qsizetype(outLeft));
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(output.constData()), output.size() / 2);
}

TEST(MacRomanEncoding, EveryByteRoundTripsAndAgreesWithGlibc)
{
    QByteArray all(256, '\0');
    for (int byte = 0; byte < 256; ++byte)
        all[byte] = char(byte);
    const QString text = platform::decodeMacRoman(all);
    ASSERT_EQ(text.size(), 256);
    // Each byte its own character, and back to the same byte.
    EXPECT_EQ(QSet<QChar>(text.begin(), text.end()).size(), 256);
    EXPECT_EQ(platform::encodeMacRoman(text), all);

    const std::optional<QString> glibc = decodeWithIconv(all);
    if (!glibc)
        GTEST_SKIP() << "glibc has no MACINTOSH converter here";
    for (int byte = 0; byte < 256; ++byte) {
        // glibc differs on two bytes only: the increment sign, which it
        // reads as the Greek capital delta, and the Apple logo, which it
        // puts at another private-use code point.
        if (byte == 0xC6 || byte == 0xF0)
            continue;
        EXPECT_EQ(text.at(byte), glibc->at(byte)) << "byte " << byte;
    }
    EXPECT_EQ(text.at(0xC6), QChar(0x2206));
    EXPECT_EQ(text.at(0xF0), QChar(0xF8FF));
    EXPECT_EQ(text.at(0xDB), QChar(0x20AC)); // the euro sign, since it replaced the currency sign
}

TEST(MacRomanEncoding, ComposesAccentsAndRefusesWhatItLacks)
{
    const struct {
        const char *name;
        QString text;
        std::optional<QByteArray> bytes;
        QByteArray escaped;
    } cases[] = {
        {"ASCII", QStringLiteral("plain text\n"), QByteArray("plain text\n"), QByteArray("plain text\n")},
        {"composed accent", QStringLiteral("caf\u00e9"), QByteArray("caf\x8e"), QByteArray("caf\x8e")},
        {"decomposed accent", QStringLiteral("cafe\u0301"), QByteArray("caf\x8e"), QByteArray("caf\x8e")},
        {"euro and ellipsis", QStringLiteral("\u20ac\u2026"), QByteArray("\xdb\xc9"), QByteArray("\xdb\xc9")},
        {"Cyrillic", QStringLiteral("\u0416x"), std::nullopt, QByteArray("\\u{416}x")},
        {"outside the basic plane", QStringLiteral("a\U0001F600b"), std::nullopt, QByteArray("a\\u{1F600}b")},
        {"lone surrogate", QString(QChar(0xD800)), std::nullopt, QByteArray("\\u{D800}")},
        {"backslash", QStringLiteral("a\\u{41}"), QByteArray("a\\u{41}"), QByteArray("a\\\\u{41}")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(platform::encodeMacRoman(c.text), c.bytes) << c.name;
        EXPECT_EQ(platform::encodeMacRomanEscaped(c.text), c.escaped) << c.name;
    }
}

} // namespace
