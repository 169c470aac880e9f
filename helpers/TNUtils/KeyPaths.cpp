/*
 * Hands key path reads and writes to the platform's key-value coding; the object is taken by
 * reference so that a write can reach the caller's QVariant.
 */
#include "helpers/TNUtils/KeyPaths.h"

#include "platform/foundation/KeyValueCoding.h"

namespace TNUtils {

QVariant tnValueForKeyPath(const QVariant &object, const QString &keyPath)
{
    return platform::valueForKeyPath(object, keyPath);
}

bool tnSetValue(QVariant &object, const QVariant &value, const QString &keyPath)
{
    return platform::setValueForKeyPath(object, value, keyPath);
}

} // namespace TNUtils
