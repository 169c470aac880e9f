#pragma once
// Names between their POSIX form and the File Manager's HFSUniStr255 record,
// which differ by exactly the exchange of ':' and '/'.

#include "platform/files/HFSUniStr255.h"

#include <QString>

#include <optional>

namespace TNCoreUtils {

// Fills *name with the string's UTF-16 units; a string of more than 255
// units gives the empty name. Does nothing when name is null.
void QFCStringGetHFSUniStr255(const QString &string, HFSUniStr255 *name);

// As QFCStringGetHFSUniStr255 for one path component, then ':' and '/'
// exchanged, which makes the File Manager's name of the item.
void QFCPathNameGetHFSUniStr255(const QString &pathName, HFSUniStr255 *name);

// Exchanges ':' and '/' within the name's count, in place. Does nothing when
// name is null.
void QFCHFSUniStr255SwapColonsAndSlashes(HFSUniStr255 *name);

// A copy of the string with ':' and '/' exchanged.
QString QFCStringBySwappingColonsAndSlashes(const QString &string);

// The name's units as a string (empty for count 0); nullopt for a null name
// or a count above 255, which no name has.
std::optional<QString> QFCStringWithHFSUniStr255(const HFSUniStr255 *name);

// As QFCStringWithHFSUniStr255, but the string refers to the record's units
// without copying them: the caller keeps the record alive, and unchanged, as
// long as the string is used.
std::optional<QString> QFCStringWithHFSUniStr255NoCopy(const HFSUniStr255 *name);

} // namespace TNCoreUtils
