#pragma once
// Key-value coding: reading and setting an object's values by key name and
// along dotted key paths, the same way whatever the object is.
//
// An object is a QVariant, and what it holds decides how a key reaches in:
//  - nil (an invalid QVariant) and the null object (a std::nullptr_t) have
//    no values;
//  - an NSKeyValueCoding object, shared: NSMutableKeyValueCodingRef may be
//    set, NSKeyValueCodingRef is read-only;
//  - a QObject *: its properties, declared or dynamic;
//  - a property-list container (platform::PlistRef): a dictionary by key, an
//    array by index; a mutable one may be changed. Scalars inside come out
//    as plain values (QString, qint64, quint64 above INT64_MAX, double, bool,
//    QByteArray, QDateTime in UTC); containers come out as the very objects;
//  - a QVariantMap or QVariantHash by key, a QVariantList or QStringList by
//    index: values, so a change reaches only the variable that holds them
//    (and, along a key path, is written back into the object that gave it).
// Anything else has no keys.
//
// An array's key is an index in decimal digits only: "2", never "+2", " 2",
// "2x" or "x", which name no element.
//
// Changes made through setValueForKey on an object with an identity (every
// kind above but the plain values) are announced to its key-value observers
// (KeyValueObserving.h). Main thread only, as the observers are.

#include "platform/foundation/PropertyListValue.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// An object whose values are read, and possibly set, by key name; an absent
// key gives an invalid QVariant (the Mac's nil).
class NSKeyValueCoding
{
public:
    virtual ~NSKeyValueCoding() = default;
    virtual QVariant valueForKey(const QString &key) const = 0;
    // Sets the key's value (an invalid QVariant is nil). False when the
    // object has no such settable key or refuses the value; objects are
    // read-only unless they say otherwise.
    virtual bool setValue(const QVariant &value, const QString &key);
    // The keys that have a value, for code that walks every key.
    virtual QStringList allKeys() const { return {}; }
    // Equality as the Mac's isEqual:; identity unless the object says otherwise.
    virtual bool isEqual(const NSKeyValueCoding &other) const { return this == &other; }
    // What a log line shows of the object.
    virtual QString description() const;
};

using NSKeyValueCodingRef = std::shared_ptr<const NSKeyValueCoding>;
using NSMutableKeyValueCodingRef = std::shared_ptr<NSKeyValueCoding>;
using NSKeyValueCodingList = QList<NSKeyValueCodingRef>;

Q_DECLARE_METATYPE(platform::PlistRef)
Q_DECLARE_METATYPE(NSKeyValueCodingRef)
Q_DECLARE_METATYPE(NSMutableKeyValueCodingRef)

namespace platform {

// The null object: an object that stands for "no value" inside collections.
QVariant nullObject();
bool isNullObject(const QVariant &object);

// nil and the null object are both "nothing" to a reader.
inline bool isNil(const QVariant &object) { return !object.isValid(); }

// The value of the key; nil when the object has no such key.
QVariant valueForKey(const QVariant &object, const QString &key);

// Along a dotted key path: each key is applied to what the one before gave,
// arrays by index; nil as soon as a step gives nil.
QVariant valueForKeyPath(const QVariant &object, const QString &keyPath);

// Sets the key's value; nil removes a dictionary's key. On an array the key
// is an index: a value replaces the element there or, past the end, is
// appended; nil removes the element (nothing to remove past the end). False
// when the object refuses: an immutable container, a read-only object, a key
// that is no index on an array, a value a property list cannot hold.
bool setValueForKey(QVariant &object, const QVariant &value, const QString &key);

// Sets the value at the end of the key path: the keys but the last lead to
// the container (the object itself for a one-key path), which is set as
// above. Plain-value containers on the way are changed in copies that are
// written back, so the change lands in the object. False when a step gives
// nil or the container refuses.
bool setValueForKeyPath(QVariant &object, const QVariant &value, const QString &keyPath);

// The keys of a dictionary (a property-list dictionary in its order, a
// QVariantMap or QVariantHash, an NSKeyValueCoding object's allKeys());
// empty for anything else.
QStringList allKeys(const QVariant &dictionary);

// The elements of an array, set or dictionary (its values), in order; the
// null object and nil enumerate as empty. nullopt for an object that is no
// collection.
std::optional<QVariantList> elementsOf(const QVariant &collection);

// Equality as the Mac's isEqual:: numbers by value whatever their type,
// strings exactly, property lists deeply, NSKeyValueCoding objects by their
// isEqual, other objects by identity. nil equals only nil.
bool isEqual(const QVariant &a, const QVariant &b);

// Whether the value is a number (an integer, a real or a boolean).
bool isNumber(const QVariant &value);

// The address that names the object for observation: the NSKeyValueObserving
// part of an object that is one, else the whole object; nullptr for plain
// values and nil.
const void *objectIdentity(const QVariant &object);

// An array index in decimal digits only; nullopt for anything else or a
// number above 32 bits.
std::optional<quint32> arrayIndexForKey(QStringView key);

// Between property lists and plain values. A property-list scalar becomes
// its plain value and a container stays the very object; a plain value
// becomes a new property-list value (lists and maps deeply, with the
// mutability asked for), nullptr when a property list cannot hold it.
QVariant valueFromPlist(const PlistRef &value);
PlistRef plistFromValue(const QVariant &value, PlistMutability mutability = PlistMutability::Mutable);

} // namespace platform
