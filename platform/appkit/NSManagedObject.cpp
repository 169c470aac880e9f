/*
 * Stores values under a fixed list of attribute names; an attribute without a stored value is
 * unset and does not appear in allKeys.
 */
#include "platform/appkit/NSManagedObject.h"

NSManagedObject::NSManagedObject(QStringList attributes) : m_attributes(std::move(attributes))
{
    m_attributes.removeDuplicates();
}

QStringList NSManagedObject::allKeys() const
{
    QStringList keys;
    // Walking the attributes gives their declared order, which the hash does not keep.
    for (const QString &attribute : m_attributes) {
        if (m_storage.contains(attribute))
            keys.append(attribute);
    }
    return keys;
}

bool NSManagedObject::setPrimitiveValue(const QVariant &value, const QString &key)
{
    if (!m_attributes.contains(key))
        return false;
    // An invalid variant stands for nil and removes the entry.
    if (value.isValid())
        m_storage.insert(key, value);
    else
        m_storage.remove(key);
    return true;
}
