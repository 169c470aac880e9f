/*
 * Copies values by key between objects that key-value coding can read and write. Each copy ends in
 * the single-key tnSetValueFrom; the other functions loop over a key list, take the keys from the
 * source itself, or collect the copies in new dictionaries.
 */
#include "helpers/TNCoreUtils/ValueCopying.h"

#include "platform/foundation/KeyValueCoding.h"

namespace TNCoreUtils {

bool tnSetValueFrom(QVariant &receiver, const QVariant &source, const QString &key)
{
    return platform::setValueForKey(receiver, platform::valueForKey(source, key), key);
}

bool tnSetValuesFrom(QVariant &receiver, const QVariant &source, const QStringList &keys)
{
    bool all = true;
    // The copy stands before && so that it runs even after an earlier refusal; the other way
    // round, the first false would skip the remaining keys.
    for (const QString &key : keys)
        all = tnSetValueFrom(receiver, source, key) && all;
    return all;
}

bool tnSetValuesFrom(QVariant &receiver, const QVariant &sourceDictionary)
{
    return tnSetValuesFrom(receiver, sourceDictionary, platform::allKeys(sourceDictionary));
}

QVariantMap tnDictionaryWithDictionary(const QVariant &source, const QStringList &keys)
{
    // Starts as an empty map rather than an invalid QVariant, so the setter has a dictionary to
    // write into.
    QVariant dictionary = QVariantMap();
    tnSetValuesFrom(dictionary, source, keys);
    return dictionary.toMap();
}

QVariantList tnMutableArrayWithTrimmedObjectsForKeys(const QVariantList &array, const QStringList &keys)
{
    QVariantList trimmed;
    trimmed.reserve(array.size());
    for (const QVariant &element : array)
        trimmed.append(tnDictionaryWithDictionary(element, keys));
    return trimmed;
}

} // namespace TNCoreUtils
