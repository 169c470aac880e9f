#pragma once
// Copying named values from one object to another by key-value coding
// (platform/foundation/KeyValueCoding.h). A key the source has no value for
// copies nil: it removes a dictionary's key.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace TNCoreUtils {

// Sets the receiver's value for the key to the source's. False when the
// receiver refuses it.
bool tnSetValueFrom(QVariant &receiver, const QVariant &source, const QString &key);

// The same for each key, in order. False when the receiver refused any
// (the others are set).
bool tnSetValuesFrom(QVariant &receiver, const QVariant &source, const QStringList &keys);

// The same for each key of the source dictionary, with its value.
bool tnSetValuesFrom(QVariant &receiver, const QVariant &sourceDictionary);

// A new dictionary of the source's values for the keys; keys without a
// value are left out.
QVariantMap tnDictionaryWithDictionary(const QVariant &source, const QStringList &keys);

// For each element in order, a new dictionary of its values for the keys.
QVariantList tnMutableArrayWithTrimmedObjectsForKeys(const QVariantList &array, const QStringList &keys);

} // namespace TNCoreUtils
