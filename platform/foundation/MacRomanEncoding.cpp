/*
 * Converts text to and from Mac OS Roman through one table for the upper 128 bytes, with ASCII
 * passed through by arithmetic. Decoding indexes the table directly, while both encoders compose
 * the text and then look each character up in a reverse hash derived from that same table, so the
 * two directions cannot disagree. The encoders differ only in what they do with a character that
 * has no byte: one gives up, the other writes an escape.
 */
#include "platform/foundation/MacRomanEncoding.h"

#include <QHash>

#include <array>

namespace platform {

namespace {

// The characters of bytes 0x80 to 0xFF, as the Mac has had them since the
// euro sign took 0xDB.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, // 0xE8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7, // 0xF8
};

// Built from kHighHalf on the first call and kept for the program's life. A character listed twice
// in the table would keep only its later byte.
const QHash<char16_t, quint8> &byteOfCharacter()
{
    static const QHash<char16_t, quint8> table = [] {
        QHash<char16_t, quint8> bytes;
        for (std::size_t i = 0; i < kHighHalf.size(); ++i)
            bytes.insert(kHighHalf[i], quint8(0x80 + i));
        return bytes;
    }();
    return table;
}

std::optional<quint8> byteOf(char16_t character)
{
    if (character < 0x80)
        return quint8(character);
    const auto &table = byteOfCharacter();
    const auto it = table.constFind(character);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

char16_t macRomanCharacter(quint8 byte)
{
    // Byte 0xDB, for example, reads entry 0x5B (91), which is 0x20AC, the euro sign.
    return byte < 0x80 ? char16_t(byte) : kHighHalf[byte - 0x80];
}

std::optional<QByteArray> encodeMacRoman(QStringView text)
{
    // "e" followed by U+0301 becomes U+00E9 here and so byte 0x8E; uncomposed, the accent alone
    // would have no byte and fail the whole text.
    const QString composed = text.toString().normalized(QString::NormalizationForm_C);
    QByteArray bytes;
    bytes.reserve(composed.size());
    for (const QChar c : composed) {
        const std::optional<quint8> byte = byteOf(c.unicode());
        // Half of a surrogate pair is never in the table, so characters beyond U+FFFF end here
        // too. Empty text gives an empty array, not nullopt.
        if (!byte)
            return std::nullopt;
        bytes.append(char(*byte));
    }
    return bytes;
}

QByteArray encodeMacRomanEscaped(QStringView text)
{
    const QString composed = text.toString().normalized(QString::NormalizationForm_C);
    QByteArray bytes;
    bytes.reserve(composed.size());
    for (qsizetype i = 0; i < composed.size(); ++i) {
        const QChar c = composed.at(i);
        // Must come before the byte lookup, which would accept the backslash as plain ASCII and
        // leave it indistinguishable from the start of an escape.
        if (c == u'\\') {
            bytes.append("\\\\");
            continue;
        }
        if (const std::optional<quint8> byte = byteOf(c.unicode())) {
            bytes.append(char(*byte));
            continue;
        }
        // A pair of surrogates is one character; a lone one is written as itself.
        char32_t codePoint = c.unicode();
        if (c.isHighSurrogate() && i + 1 < composed.size() && composed.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, composed.at(i + 1));
            ++i;
        }
        bytes.append("\\u{");
        bytes.append(QByteArray::number(quint32(codePoint), 16).toUpper());
        bytes.append('}');
    }
    return bytes;
}

QString decodeMacRoman(QByteArrayView bytes)
{
    // Each byte gives exactly one UTF-16 unit, so the loop fills every position left uninitialised
    // here.
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = QChar(macRomanCharacter(quint8(bytes.at(i))));
    return text;
}

} // namespace platform
