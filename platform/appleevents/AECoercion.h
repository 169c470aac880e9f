#pragma once
// Coercion between descriptor types. The rules are the few this system relies on:
// - to the descriptor's own type, or to typeWildCard: an unchanged copy;
// - a record (or coerced record) to any type without a plain-value meaning of
//   its own: the same entries, in order, under the new type ("obj " makes an
//   object specifier). To a plain-value type ("long", "utxt", "psn ", "null",
//   ...), to "list" or to "aevt" it fails;
// - "TEXT" (UTF-8), "enum", "type" (their four characters) and "doub" (its
//   shortest decimal form) to Unicode text;
// - "true" and "fals" to "bool".
// Everything else fails with errAECoercionFail.

#include "platform/appleevents/AEDesc.h"

#include <QString>

OSErr AECoerceDesc(const AEDesc &desc, DescType toType, AEDesc &result);

namespace platform {

// "utxt" content: the string's UTF-16 code units in host byte order, as the Mac
// keeps Unicode text.
QByteArray unicodeTextData(const QString &text);

} // namespace platform
