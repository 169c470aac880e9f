#include "helpers/TNCoreUtils/TextEditing.h"

namespace TNCoreUtils {

namespace {

QString escaping(const QString &receiver, QChar quote)
{
    QString escaped = receiver;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(quote, QString(QLatin1Char('\\')) + quote);
    return escaped;
}

} // namespace

quint32 tnCountOf(const QString &receiver, const QString &text)
{
    if (text.isEmpty())
        return 0;
    quint32 count = 0;
    qsizetype start = 0;
    while (start < receiver.size()) {
        const qsizetype hit = receiver.indexOf(text, start, Qt::CaseSensitive);
        if (hit < 0)
            break;
        ++count;
        start = hit + text.size();
    }
    return count;
}

bool tnContainsCharactersInString(const QString &receiver, const QString &characters)
{
    if (receiver.isEmpty())
        return false;
    const QList<uint> wanted = characters.toUcs4();
    const QSet<uint> set(wanted.cbegin(), wanted.cend());
    for (const uint character : receiver.toUcs4()) {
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
        if (!characterSet.contains(char32_t(unit.unicode())))
            kept.append(unit);
    }
    return kept;
}

QString tnStringBySubstituting(const QString &receiver, const QString &text, const QString &replacement)
{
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
