/*
 * Reads a bundle's version from its information dictionary and reduces version texts to three
 * 32-bit numbers. Trimming and comparing both rest on tnParseVersionToMajor, so texts that parse
 * to the same numbers count as equal however they are written.
 */
#include "helpers/TNUtils/Versions.h"

#include "helpers/TNUtils/PathsAndNames.h"
#include "platform/foundation/SystemLog.h"

#include <QStringList>

#include <limits>

namespace TNUtils {

namespace {

// The leading number of the text: white space, an optional sign, digits;
// saturating at the ends of the 32-bit range.
qint32 leadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // The sum is capped one above the 32-bit maximum, at 2147483648, so that the negative end
    // stays reachable. The next digit then makes at most 21474836489, which fits in 64 bits.
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            value = qint64(std::numeric_limits<qint32>::max()) + 1; // saturated, and no overflow further on
    }
    if (negative)
        return qint32(std::max(-value, qint64(std::numeric_limits<qint32>::min())));
    return qint32(std::min(value, qint64(std::numeric_limits<qint32>::max())));
}

// Starts the number at the first digit, so a sign in front is dropped with the other text: "-5"
// gives 5 and "b12rc3" gives 12.
qint32 pieceNumber(QStringView piece)
{
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (piece[i].isDigit())
            return leadingNumber(piece.mid(i));
    }
    return leadingNumber(piece);
}

// A version key's value as text: a string, or a number written out.
std::optional<QString> versionText(const platform::PlistDictionary &info, const QString &key)
{
    const platform::PlistRef value = info.value(key);
    if (!value)
        return std::nullopt;
    if (const std::optional<QString> text = value->asString())
        return text;
    if (const std::optional<qint64> number = value->asInteger())
        return QString::number(*number);
    // A value of another type counts as missing, which lets tnVersionOfPath go on to its fallback
    // keys.
    return std::nullopt;
}

} // namespace

std::optional<QString> tnVersionOfPath(const QString &path)
{
    const auto info = tnInfoDictionaryForPath(path);
    if (!info)
        return std::nullopt;
    std::optional<QString> version = versionText(*info, QStringLiteral("CFBundleVersion"));
    // Only a missing value leads to the fallback; a text without digits, such as "beta", is kept
    // and trimmed to "0.0". Integers 10 and 3 under the fallback keys give "10.3".
    if (!version) {
        const std::optional<QString> major = versionText(*info, QStringLiteral("IFMajorVersion"));
        const std::optional<QString> minor = versionText(*info, QStringLiteral("IFMinorVersion"));
        if (!major || !minor)
            return std::nullopt;
        version = *major + u'.' + *minor;
    }
    return tnTrimmedVersion(*version);
}

void tnParseVersionToMajor(const QString &version, qint32 *major, qint32 *minor, qint32 *subminor)
{
    // All three are zeroed first because the loop below writes only the pieces that exist: "7"
    // gives 7, 0, 0. An empty piece keeps its place, so "1..3" gives 1, 0, 3.
    qint32 *numbers[] = {major, minor, subminor};
    for (qint32 *number : numbers)
        *number = 0;
    const QStringList pieces = version.split(u'.');
    for (qsizetype i = 0; i < std::min<qsizetype>(3, pieces.size()); ++i)
        *numbers[i] = pieceNumber(pieces[i]);
}

std::optional<QString> tnTrimmedVersion(const QString &version, qint32 maxNumbers)
{
    if (maxNumbers != 2 && maxNumbers != 3) {
        NSLog("%s: ERROR: Not implemented for maxNumbers = %d", "-[NSString(TNUtils) tnTrimmedVersion:]", int(maxNumbers));
        return std::nullopt;
    }
    qint32 major = 0;
    qint32 minor = 0;
    qint32 subminor = 0;
    tnParseVersionToMajor(version, &major, &minor, &subminor);
    // A zero subminor is left out even when three numbers are allowed: "1.2.0" becomes "1.2",
    // while "3" is filled up to "3.0".
    if (subminor != 0 && maxNumbers > 2)
        return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(subminor);
    return QStringLiteral("%1.%2").arg(major).arg(minor);
}

QString tnTrimmedVersion(const QString &version)
{
    // The dereference relies on 3 being a count the other overload accepts; its only nullopt is
    // for counts other than 2 and 3.
    return *tnTrimmedVersion(version, 3);
}

qint32 tnVersionCompare(const QString &version, const QString &other)
{
    qint32 mine[3] = {};
    qint32 theirs[3] = {};
    tnParseVersionToMajor(version, &mine[0], &mine[1], &mine[2]);
    tnParseVersionToMajor(other, &theirs[0], &theirs[1], &theirs[2]);
    for (int i = 0; i < 3; ++i) {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i] ? -1 : 1;
    }
    return 0;
}

} // namespace TNUtils
