#pragma once
// Managed objects: records of named attributes with primitive storage. The
// key-value coding of the object (valueForKey, setValue, through
// platform::setValueForKey) is the announced way in, which key-value
// observers see; the primitive value of a key reads and writes the storage
// itself, bypassing change notification, as a managed object's own
// accessors do.
//
// The attributes are fixed when the object is made (its entity's); a key
// that is none of them has no value and cannot be set.

#include "platform/foundation/KeyValueCoding.h"

#include <QHash>
#include <QStringList>

#include <memory>

class NSManagedObject : public NSKeyValueCoding
{
public:
    explicit NSManagedObject(QStringList attributes);

    static std::shared_ptr<NSManagedObject> create(const QStringList &attributes)
    {
        return std::make_shared<NSManagedObject>(attributes);
    }

    QVariant valueForKey(const QString &key) const override { return primitiveValueForKey(key); }
    bool setValue(const QVariant &value, const QString &key) override { return setPrimitiveValue(value, key); }
    QStringList allKeys() const override;

    QStringList attributes() const { return m_attributes; }
    QVariant primitiveValueForKey(const QString &key) const { return m_storage.value(key); }
    // False for a key that is no attribute; nil clears the attribute.
    bool setPrimitiveValue(const QVariant &value, const QString &key);

private:
    QStringList m_attributes;
    QHash<QString, QVariant> m_storage;
};

