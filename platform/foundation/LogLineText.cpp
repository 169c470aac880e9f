/*
 * Copies the text one UTF-16 unit at a time and swaps control and separator units for percent
 * codes, so a tab becomes %09 and U+2028 becomes %E2%80%A8.
 */
#include "platform/foundation/LogLineText.h"

namespace platform {

QString singleLineText(QStringView text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool breaks = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        if (!breaks) {
            line += c;
            continue;
        }
        for (const char byte : QString(c).toUtf8())
            line += QStringLiteral("%") + QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return line;
}

} // namespace platform
