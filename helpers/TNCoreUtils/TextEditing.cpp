/*
 * Searches, filters and escapes strings, working on a copy or building a new string. The character
 * test compares whole code points, while the removal compares single UTF-16 units, so the two
 * treat characters above U+FFFF differently. Both escaping functions share one helper and differ
 * only in the quote they pass.
 */
#include "helpers/TNCoreUtils/TextEditing.h"

namespace TNCoreUtils {

namespace {

QString escaping(const QString &receiver, QChar quote)
{
    QString escaped = receiver;
    // The order matters: a"b becomes a\"b, but with quotes first the new backslash would itself be
    // doubled, giving a\\"b, where the quote is no longer escaped.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(quote, QString(QLatin1Char('\\')) + quote);
    return escaped;
}

// The characters of the text, a surrogate pair as one; a lone surrogate
// stays itself, where a conversion to UTF-32 would make it U+FFFD and so
// match a real replacement character.
QList<char32_t> codePointsOf(const QString &text)
{
    QList<char32_t> codePoints;
    codePoints.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        // The bounds test comes before the look at the next unit, so a high surrogate at the end
        // of the text is kept as a lone one.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoints.append(QChar::surrogateToUcs4(unit, text.at(i + 1)));
            // Steps over the low half, which has already gone into the code point.
            ++i;
        } else {
            codePoints.append(unit.unicode());
        }
    }
    return codePoints;
}

} // namespace

quint32 tnCountOf(const QString &receiver, const QString &text)
{
    // An empty text would be found without moving start forward, and the loop below would never
    // end.
    if (text.isEmpty())
        return 0;
    quint32 count = 0;
    qsizetype start = 0;
    while (start < receiver.size()) {
        const qsizetype hit = receiver.indexOf(text, start, Qt::CaseSensitive);
        if (hit < 0)
            break;
        ++count;
        // Resuming after the whole match avoids overlap: "aa" in "aaaa" is found at 0 and 2, which
        // counts 2.
        start = hit + text.size();
    }
    return count;
}

bool tnContainsCharactersInString(const QString &receiver, const QString &characters)
{
    if (receiver.isEmpty())
        return false;
    // Comparing code points keeps two different emoji from matching just because they share a high
    // surrogate.
    const QList<char32_t> wanted = codePointsOf(characters);
    const QSet<char32_t> set(wanted.cbegin(), wanted.cend());
    for (const char32_t character : codePointsOf(receiver)) {
        if (set.contains(character))
            return true;
    }
    return false;
}

QString tnStringByRemovingCharactersInSet(const QString &receiver, const QSet<char32_t> &characterSet)
{
    QString kept;
    kept.reserve(receiver.size());
    for (const QChar unit : receiver) {
        // A unit is at most 0xFFFF, so a set member above that never matches anything.
        if (!characterSet.contains(char32_t(unit.unicode())))
            kept.append(unit);
    }
    return kept;
}

QString tnStringBySubstituting(const QString &receiver, const QString &text, const QString &replacement)
{
    // An empty search text would match between characters and insert the replacement there.
    if (text.isEmpty())
        return receiver;
    QString result = receiver;
    result.replace(text, replacement, Qt::CaseSensitive);
    return result;
}

QString tnStringByEscapingDoubleQuotes(const QString &receiver)
{
    return escaping(receiver, QLatin1Char('"'));
}

QString tnStringByEscapingSingleQuotes(const QString &receiver)
{
    return escaping(receiver, QLatin1Char('\''));
}

} // namespace TNCoreUtils
