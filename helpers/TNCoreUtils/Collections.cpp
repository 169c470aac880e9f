/*
 * Holds the parts of the collection helpers that are not templates: search by key path, text
 * values, free copy names and new identifiers. Each works on its arguments alone and changes none
 * of them.
 */
#include "helpers/TNCoreUtils/Collections.h"

#include "platform/foundation/KeyValueCoding.h"
#include "platform/foundation/ObjectFormatting.h"

#include <QUuid>

namespace TNCoreUtils {

QVariant tnObjectWithValue(const QVariantList &array, const QVariant &value, const QString &keyPath)
{
    for (const QVariant &element : array) {
        if (platform::isEqual(platform::valueForKeyPath(element, keyPath), value))
            return element;
    }
    return {};
}

QStringList tnStringValues(const QVariantList &array)
{
    QStringList values;
    values.reserve(array.size());
    for (const QVariant &element : array)
        values.append(platform::description(element));
    return values;
}

QString tnUniqueCopyNameForName(const QStringList &names, const QString &name)
{
    // The set spares a scan of the whole list for each candidate.
    const QSet<QString> taken(names.cbegin(), names.cend());
    if (!taken.contains(name))
        return name;
    // Each name held rules out at most one number, so the search ends.
    for (quint32 number = 1;; ++number) {
        // With "a" and "a 1" taken, the name "a" tries "a 1" and then gives "a 2".
        const QString candidate = name + QLatin1Char(' ') + QString::number(number);
        if (!taken.contains(candidate))
            return candidate;
    }
}

QString tnUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace TNCoreUtils
