#pragma once
// Counting, finding and replacing in texts, and escaping a text for the
// inside of a quoted AppleScript string. Each returns a new value and leaves
// the receiver as it was.

#include <QSet>
#include <QString>

namespace TNCoreUtils {

// Occurrences of text in the receiver, left to right, without overlap,
// case counting; 0 for an empty text.
quint32 tnCountOf(const QString &receiver, const QString &text);

// Whether the receiver holds any character (code point) of characters; false
// for an empty receiver.
bool tnContainsCharactersInString(const QString &receiver, const QString &characters);

// The receiver without the UTF-16 units in the set; each half of a
// surrogate pair is tested on its own.
QString tnStringByRemovingCharactersInSet(const QString &receiver, const QSet<char32_t> &characterSet);

// Every occurrence of text (left to right, without overlap) replaced; the
// result is not searched again. An empty text changes nothing.
QString tnStringBySubstituting(const QString &receiver, const QString &text, const QString &replacement);

// Backslashes doubled first, then each double quote (single quote) written
// with a backslash before it: the receiver reads back unchanged between an
// AppleScript string's double quotes.
QString tnStringByEscapingDoubleQuotes(const QString &receiver);
QString tnStringByEscapingSingleQuotes(const QString &receiver);

} // namespace TNCoreUtils
