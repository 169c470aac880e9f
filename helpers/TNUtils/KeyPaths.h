#pragma once
// Values along dotted key paths that step through arrays by index
// ("items.2.name"), read and set on any object key-value coding reaches
// (platform/foundation/KeyValueCoding.h). nil is an invalid QVariant.

#include <QString>
#include <QVariant>

namespace TNUtils {

// The value at the end of the path; nil as soon as a step gives nil: a key
// the object lacks, an index at or past an array's end, or a key on an
// array that is no decimal index ("items.x.name" is nil, not element 0).
QVariant tnValueForKeyPath(const QVariant &object, const QString &keyPath);

// Sets the value at the end of the path. The container is the value at the
// path without its last key (the object itself for one key). On a mutable
// array the last key is an index: nil removes the element there (nothing
// past the end), a value replaces it or, past the end, is appended; any
// other container sets its value for the key (nil removes a dictionary's
// key). False, with nothing changed, when a step gives nil, the container
// is immutable or read-only, or an array's key is no index.
bool tnSetValue(QVariant &object, const QVariant &value, const QString &keyPath);

} // namespace TNUtils
