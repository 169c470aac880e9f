#pragma once
// Mac OS Roman, the Mac's 8-bit text encoding for Western languages: ASCII
// below 0x80 and a fixed character for each byte above. Qt has no codec for
// it; this is the table and the conversions both ways.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The platform's number for the encoding.
constexpr quint32 NSMacOSRomanStringEncoding = 30;

namespace platform {

// The character each byte stands for (every byte stands for one).
char16_t macRomanCharacter(quint8 byte);

// The text in Mac OS Roman, after composing it (NFC), so that a decomposed
// accent, as file names often carry, becomes the one accented byte; nullopt
// when a character has no byte.
std::optional<QByteArray> encodeMacRoman(QStringView text);

// As above, but a character without a byte is written as "\u{HEX}" (its code
// point), and a backslash as "\\", so that nothing is lost and the text can
// be read back exactly (up to composition).
QByteArray encodeMacRomanEscaped(QStringView text);

QString decodeMacRoman(QByteArrayView bytes);

} // namespace platform
