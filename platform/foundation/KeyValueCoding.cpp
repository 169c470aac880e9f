/*
 * Reads, changes and compares values by key or dotted key path, whether a QVariant holds a
 * key-value coding object, a QObject, a property list or one of Qt's own containers. kindOf sorts
 * the value first, and the other functions branch on its answer. Objects with an identity are
 * changed in place, with the change announced around it; Qt's containers are copied, changed and
 * stored back in the caller's variant. An invalid QVariant stands for nil throughout: it is what a
 * failed lookup gives and what removes an entry when set.
 */
#include "platform/foundation/KeyValueCoding.h"

#include "platform/foundation/KeyValueObserving.h"

#include <QDateTime>
#include <QMetaProperty>
#include <QObject>
#include <QVariantHash>
#include <QVariantMap>

#include <cxxabi.h>

#include <cstdlib>
#include <limits>
#include <typeinfo>

namespace platform::detail {
// KeyValueObserving.cpp: forgets what willChangeValueForKey kept when the
// change did not happen after all.
void abandonChangeValueForKey(const void *identity, const QString &key);
} // namespace platform::detail

// Ignores both arguments and reports failure, which setValueForKey treats as a change that did not
// happen.
bool NSKeyValueCoding::setValue(const QVariant &, const QString &)
{
    return false;
}

// typeid looks at the object's dynamic type, so a subclass shows its own name. The mangled name
// serves when demangling fails. The demangled text is allocated with malloc, so it is copied into
// the QString first and then released with free, which accepts a null pointer.
QString NSKeyValueCoding::description() const
{
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return QLatin1Char('<') + name + QLatin1Char('>');
}

namespace platform {

namespace {

// What a variant holds, as far as the functions below treat it differently. Nil is an invalid
// variant or a null pointer of one of the reference types; Null is a valid variant holding
// nullptr, which counts as a value.
enum class Kind {
    Nil,
    Null,
    Coding,        // read-only NSKeyValueCoding
    MutableCoding, // settable NSKeyValueCoding
    Object,        // QObject
    Plist,
    Map,
    Hash,
    List,
    StringList,
    Other,
};

// A null reference becomes Nil here, so code that has seen Plist, Coding, MutableCoding or Object
// may dereference the pointer without another test. The reference types are matched exactly: a
// variant with a different shared pointer type is Other.
Kind kindOf(const QVariant &object)
{
    if (!object.isValid())
        return Kind::Nil;
    const QMetaType type = object.metaType();
    if (type == QMetaType::fromType<std::nullptr_t>())
        return Kind::Null;
    if (type == QMetaType::fromType<PlistRef>())
        return object.value<PlistRef>() ? Kind::Plist : Kind::Nil;
    if (type == QMetaType::fromType<NSKeyValueCodingRef>())
        return object.value<NSKeyValueCodingRef>() ? Kind::Coding : Kind::Nil;
    if (type == QMetaType::fromType<NSMutableKeyValueCodingRef>())
        return object.value<NSMutableKeyValueCodingRef>() ? Kind::MutableCoding : Kind::Nil;
    if (type.flags() & QMetaType::PointerToQObject)
        return object.value<QObject *>() ? Kind::Object : Kind::Nil;
    switch (type.id()) {
    case QMetaType::QVariantMap:
        return Kind::Map;
    case QMetaType::QVariantHash:
        return Kind::Hash;
    case QMetaType::QVariantList:
        return Kind::List;
    case QMetaType::QStringList:
        return Kind::StringList;
    default:
        return Kind::Other;
    }
}

// The raw pointer stays good after the temporary reference is gone because the variant holds a
// reference too, so it may be used only while that variant keeps its value.
const NSKeyValueCoding *codingOf(const QVariant &object, Kind kind)
{
    if (kind == Kind::Coding)
        return object.value<NSKeyValueCodingRef>().get();
    if (kind == Kind::MutableCoding)
        return object.value<NSMutableKeyValueCodingRef>().get();
    return nullptr;
}

QVariant elementAt(const QVariantList &list, QStringView key)
{
    const std::optional<quint32> index = arrayIndexForKey(key);
    return index && *index < quint64(list.size()) ? list.at(qsizetype(*index)) : QVariant();
}

// The new contents of an array for the key, by the rule every array follows:
// replace, append past the end, remove with nil. False for a key that is no
// index.
template <typename List, typename Item>
bool setElement(List &list, const std::optional<Item> &value, QStringView key)
{
    const std::optional<quint32> index = arrayIndexForKey(key);
    if (!index)
        return false;
    // For a list of three, key "7" with a value appends at index 3 and leaves no gap; the same key
    // with nil changes nothing and still returns true.
    const bool inRange = *index < quint64(list.size());
    if (!value) {
        if (inRange)
            list.removeAt(qsizetype(*index));
    } else if (inRange) {
        list[qsizetype(*index)] = *value;
    } else {
        list.append(*value);
    }
    return true;
}

bool setPlistValue(const PlistRef &container, const QVariant &value, const QString &key)
{
    // A null item means removal from here on. The value is converted before the container is
    // touched, and one that has no property-list form is refused rather than taken for nil.
    PlistRef item;
    if (value.isValid()) {
        item = plistFromValue(value);
        if (!item)
            return false;
    }
    if (const std::shared_ptr<PlistDictionary> dictionary = container->asDictionary()) {
        if (!dictionary->isMutable())
            return false;
        // The comma expression reports success whether or not the key was there, so removing an
        // absent key is no failure.
        return item ? dictionary->set(key, item) : (dictionary->remove(key), true);
    }
    if (const std::shared_ptr<PlistArray> array = container->asArray()) {
        if (!array->isMutable())
            return false;
        const std::optional<quint32> index = arrayIndexForKey(key);
        if (!index)
            return false;
        const bool inRange = *index < quint64(array->count());
        if (!item)
            return inRange ? array->removeAt(qsizetype(*index)) : true;
        return inRange ? array->replace(qsizetype(*index), item) : array->append(item);
    }
    return false; // a scalar has no keys
}

bool setObjectProperty(QObject *object, const QVariant &value, const QString &key)
{
    const QByteArray name = key.toUtf8();
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(name.constData());
    // For a dynamic property, Qt takes an invalid value as removal, so nil works here as well.
    if (index < 0) {
        // A dynamic property: Qt answers false for those even when it set one.
        object->setProperty(name.constData(), value);
        return true;
    }
    const QMetaProperty property = meta->property(index);
    if (!property.isWritable())
        return false;
    // A declared property cannot be removed, so nil resets it, and one without a reset function
    // refuses nil.
    if (!value.isValid())
        return property.isResettable() && property.reset(object);
    return property.write(object, value);
}

// Bool counts as integral, so plistFromValue has to deal with Bool before it asks this function.
bool isIntegral(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Tells which 64-bit conversion keeps the value. Bool and Char are not listed and go through the
// signed one.
bool isUnsignedType(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool numbersEqual(const QVariant &a, const QVariant &b)
{
    const bool integralA = isIntegral(a.metaType());
    const bool integralB = isIntegral(b.metaType());
    if (integralA && integralB) {
        // Signed and unsigned 64-bit values apart: -1 is not 2^64 - 1.
        const bool unsignedA = isUnsignedType(a.metaType());
        const bool unsignedB = isUnsignedType(b.metaType());
        if (unsignedA == unsignedB)
            return unsignedA ? a.toULongLong() == b.toULongLong() : a.toLongLong() == b.toLongLong();
        // One value is signed and the other unsigned. A negative signed value equals nothing here;
        // otherwise both are compared as unsigned, so an int 5 equals a uint 5.
        const QVariant &u = unsignedA ? a : b;
        const QVariant &s = unsignedA ? b : a;
        return s.toLongLong() >= 0 && quint64(s.toLongLong()) == u.toULongLong();
    }
    // As soon as one side is floating point both are compared as doubles, so 1 equals 1.0.
    return a.toDouble() == b.toDouble();
}

// The reference is dereferenced without a test because kindOf never gives Plist for a null one.
// The kind passed in must therefore be the one kindOf gave for this same object.
bool isArrayKind(Kind kind, const QVariant &object)
{
    return kind == Kind::List || kind == Kind::StringList
        || (kind == Kind::Plist && object.value<PlistRef>()->type() == PlistValue::Type::Array);
}

bool isDictionaryKind(Kind kind, const QVariant &object)
{
    return kind == Kind::Map || kind == Kind::Hash
        || (kind == Kind::Plist && object.value<PlistRef>()->type() == PlistValue::Type::Dictionary);
}

} // namespace

// This is a valid variant, so it can be stored in a map or list, where an invalid one would remove
// the entry instead.
QVariant nullObject()
{
    return QVariant::fromValue(nullptr);
}

bool isNullObject(const QVariant &object)
{
    return object.metaType() == QMetaType::fromType<std::nullptr_t>();
}

std::optional<quint32> arrayIndexForKey(QStringView key)
{
    // Ten digits are enough for 4294967295, the largest index allowed, and at most 9999999999 can
    // build up, which fits in 64 bits. The range test can therefore wait until after the loop:
    // "4294967296" is refused there. Signs and spaces are refused, while leading zeros pass, so
    // "007" is 7.
    if (key.isEmpty() || key.size() > 10)
        return std::nullopt;
    quint64 index = 0;
    for (const QChar c : key) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        index = index * 10 + quint64(c.unicode() - u'0');
    }
    if (index > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return quint32(index);
}

// Scalars turn into plain Qt values. Arrays, dictionaries and UIDs stay wrapped as the same
// reference, so a change made through the result reaches the original container; setAlongPath
// depends on that.
QVariant valueFromPlist(const PlistRef &value)
{
    if (!value)
        return {};
    switch (value->type()) {
    case PlistValue::Type::String:
        return *value->asString();
    case PlistValue::Type::Integer:
        if (value->isUnsignedInteger())
            return QVariant::fromValue(*value->asUnsigned());
        return QVariant::fromValue(*value->asInteger());
    case PlistValue::Type::Real:
        return *value->asReal();
    case PlistValue::Type::Boolean:
        return *value->asBool();
    case PlistValue::Type::Date:
        return value->asDate()->toDateTime();
    case PlistValue::Type::Data:
        return *value->asData();
    case PlistValue::Type::Uid:
    case PlistValue::Type::Array:
    case PlistValue::Type::Dictionary:
        return QVariant::fromValue(value);
    }
    return {};
}

// Conversion is all or nothing: one element without a property-list form, such as nil, the null
// object or a QObject, makes the whole array or dictionary null. A value that already is a
// property list is returned as the same object, and mutability is not applied to it.
PlistRef plistFromValue(const QVariant &value, PlistMutability mutability)
{
    const QMetaType type = value.metaType();
    switch (kindOf(value)) {
    case Kind::Plist:
        return value.value<PlistRef>();
    case Kind::List:
    case Kind::StringList: {
        std::vector<PlistRef> items;
        for (const QVariant &element : value.toList()) {
            PlistRef item = plistFromValue(element, mutability);
            if (!item)
                return nullptr;
            items.push_back(std::move(item));
        }
        return PlistArray::create(mutability, std::move(items));
    }
    case Kind::Map:
    case Kind::Hash: {
        // The dictionary is filled with set, so it has to be mutable at first; an immutable result
        // is a copy made at the end.
        const std::shared_ptr<PlistDictionary> dictionary = PlistDictionary::create(PlistMutability::Mutable);
        const QVariantMap map = value.toMap(); // a hash in key order, so the result does not vary
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            PlistRef item = plistFromValue(it.value(), mutability);
            if (!item)
                return nullptr;
            dictionary->set(it.key(), std::move(item));
        }
        if (mutability == PlistMutability::Immutable)
            return deepCopy(*dictionary, PlistMutability::Immutable);
        return dictionary;
    }
    // Only Other goes on to the scalar types below. Nil, Null, objects and coding objects have no
    // property-list form.
    case Kind::Other:
        break;
    default:
        return nullptr;
    }
    switch (type.id()) {
    case QMetaType::QString:
        return PlistValue::fromString(value.toString());
    // This case must stay ahead of the default, where isIntegral would turn a Bool into an
    // integer.
    case QMetaType::Bool:
        return PlistValue::fromBool(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistValue::fromReal(value.toDouble());
    case QMetaType::QByteArray:
        return PlistValue::fromData(value.toByteArray());
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.isValid() ? PlistValue::fromDate(PlistDate::fromDateTime(dateTime)) : nullptr;
    }
    default:
        if (isIntegral(type))
            return isUnsignedType(type) ? PlistValue::fromUnsigned(value.toULongLong())
                                        : PlistValue::fromInteger(value.toLongLong());
        return nullptr;
    }
}

// A key that is missing, a key that is no index of an array and a value that has no keys at all
// give the same answer, an invalid variant.
QVariant valueForKey(const QVariant &object, const QString &key)
{
    const Kind kind = kindOf(object);
    switch (kind) {
    case Kind::Coding:
    case Kind::MutableCoding:
        return codingOf(object, kind)->valueForKey(key);
    case Kind::Object:
        return object.value<QObject *>()->property(key.toUtf8().constData());
    case Kind::Plist: {
        const PlistRef plist = object.value<PlistRef>();
        // as_const selects the const overload, so reading goes through a pointer that cannot
        // change the container.
        if (const std::shared_ptr<const PlistDictionary> dictionary = std::as_const(*plist).asDictionary())
            return valueFromPlist(dictionary->value(key));
        if (const std::shared_ptr<const PlistArray> array = std::as_const(*plist).asArray()) {
            const std::optional<quint32> index = arrayIndexForKey(key);
            return index && *index < quint64(array->count()) ? valueFromPlist(array->at(qsizetype(*index))) : QVariant();
        }
        return {};
    }
    case Kind::Map:
        return object.toMap().value(key);
    case Kind::Hash:
        return object.toHash().value(key);
    case Kind::List:
    case Kind::StringList:
        return elementAt(object.toList(), key);
    case Kind::Nil:
    case Kind::Null:
    case Kind::Other:
        break;
    }
    return {};
}

QVariant valueForKeyPath(const QVariant &object, const QString &keyPath)
{
    QVariant current = object;
    // "a.b" looks up "a" in the object and then "b" in what that gave. An empty path still splits
    // into one empty key, which is looked up like any other. The views point into keyPath, and
    // each key is copied to a QString for the lookup.
    for (const QStringView key : QStringView(keyPath).split(u'.')) {
        if (!current.isValid())
            break;
        current = valueForKey(current, key.toString());
    }
    return current;
}

// The variant is both input and output: for Qt's containers it is replaced by a changed copy, for
// objects with an identity it still refers to the same object. On failure the variant is left as
// it was.
bool setValueForKey(QVariant &object, const QVariant &value, const QString &key)
{
    const Kind kind = kindOf(object);
    switch (kind) {
    case Kind::MutableCoding:
    case Kind::Object:
    case Kind::Plist: {
        // Objects with an identity announce the change to their observers.
        const void *identity = objectIdentity(object);
        // Observers must hear of the change before it happens, while the old value can still be
        // read. Each call here is paired with exactly one of the two below: didChangeValueForKey
        // after success, or abandonChangeValueForKey when the change was refused.
        willChangeValueForKey(identity, key);
        bool done = false;
        if (kind == Kind::MutableCoding)
            done = object.value<NSMutableKeyValueCodingRef>()->setValue(value, key);
        else if (kind == Kind::Object)
            done = setObjectProperty(object.value<QObject *>(), value, key);
        else
            done = setPlistValue(object.value<PlistRef>(), value, key);
        if (done)
            didChangeValueForKey(identity, key);
        else
            detail::abandonChangeValueForKey(identity, key);
        return done;
    }
    case Kind::Map: {
        // toMap gives a copy, so the change reaches the caller only through the assignment to
        // object.
        QVariantMap map = object.toMap();
        if (value.isValid())
            map.insert(key, value);
        else
            map.remove(key);
        object = map;
        return true;
    }
    case Kind::Hash: {
        QVariantHash hash = object.toHash();
        if (value.isValid())
            hash.insert(key, value);
        else
            hash.remove(key);
        object = hash;
        return true;
    }
    case Kind::StringList:
        // A string or nil keeps the list a QStringList. Setting the number 5 at "0" in a list of
        // two strings falls through instead and leaves a QVariantList holding 5 and the second
        // string.
        if (!value.isValid() || value.metaType() == QMetaType::fromType<QString>()) {
            QStringList list = object.toStringList();
            const std::optional<QString> item = value.isValid() ? std::optional(value.toString()) : std::nullopt;
            if (!setElement(list, item, key))
                return false;
            object = list;
            return true;
        }
        [[fallthrough]]; // anything but a string makes it a list of values
    case Kind::List: {
        QVariantList list = object.toList();
        const std::optional<QVariant> item = value.isValid() ? std::optional(value) : std::nullopt;
        // A key that is no index returns before the assignment, so the caller's list keeps its
        // contents and type.
        if (!setElement(list, item, key))
            return false;
        object = list;
        return true;
    }
    case Kind::Coding:
    case Kind::Nil:
    case Kind::Null:
    case Kind::Other:
        break;
    }
    return false;
}

namespace {

// Walks down one key per call and stores changed copies on the way back. Setting "a.b" to 2 in a
// map where a is {b: 1} copies the inner map, sets b in the copy at the last step and then puts
// {b: 2} back under a.
bool setAlongPath(QVariant &container, const QList<QStringView> &keys, qsizetype step, const QVariant &value)
{
    const QString key = keys.at(step).toString();
    if (step == keys.size() - 1)
        return setValueForKey(container, value, key);
    QVariant child = valueForKey(container, key);
    // Containers missing along the path are not created: a nil or null child ends the walk with
    // false, before anything is changed.
    if (!child.isValid() || isNullObject(child))
        return false;
    // A container with an identity changes in place; a plain value changes
    // in our copy, which then goes back where it came from.
    const bool isPlainValue = objectIdentity(child) == nullptr;
    if (!setAlongPath(child, keys, step + 1, value))
        return false;
    // A child with an identity already holds the change, so it is not set on its container again.
    // That lets a mutable object be changed even when the container around it is read-only, and
    // sends no announcement for the container's key.
    return !isPlainValue || setValueForKey(container, child, key);
}

} // namespace

bool setValueForKeyPath(QVariant &object, const QVariant &value, const QString &keyPath)
{
    // split gives at least one key even for an empty path, so step 0 is in range.
    return setAlongPath(object, QStringView(keyPath).split(u'.'), 0, value);
}

// A QObject gives an empty list here although valueForKey can read its properties; so do arrays
// and scalars.
QStringList allKeys(const QVariant &dictionary)
{
    const Kind kind = kindOf(dictionary);
    switch (kind) {
    case Kind::Coding:
    case Kind::MutableCoding:
        return codingOf(dictionary, kind)->allKeys();
    case Kind::Plist:
        if (const std::shared_ptr<const PlistDictionary> plist = std::as_const(*dictionary.value<PlistRef>()).asDictionary())
            return plist->keys();
        return {};
    case Kind::Map:
        return dictionary.toMap().keys();
    case Kind::Hash:
        return dictionary.toHash().keys();
    default:
        return {};
    }
}

// Nil and the null object count as empty collections, while a scalar or an object gives nullopt,
// so a caller can tell "no elements" from "not a collection". Dictionaries give their values
// without the keys: a map in key order, a hash in its own order.
std::optional<QVariantList> elementsOf(const QVariant &collection)
{
    const Kind kind = kindOf(collection);
    switch (kind) {
    case Kind::Nil:
    case Kind::Null:
        return QVariantList();
    case Kind::List:
    case Kind::StringList:
        return collection.toList();
    case Kind::Map:
        return collection.toMap().values();
    case Kind::Hash: {
        QVariantList values;
        const QVariantHash hash = collection.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            values.append(it.value());
        return values;
    }
    case Kind::Plist: {
        const PlistRef plist = collection.value<PlistRef>();
        QVariantList elements;
        if (const std::shared_ptr<const PlistArray> array = std::as_const(*plist).asArray()) {
            for (const PlistRef &item : array->items())
                elements.append(valueFromPlist(item));
            return elements;
        }
        if (const std::shared_ptr<const PlistDictionary> dictionary = std::as_const(*plist).asDictionary()) {
            for (const PlistDictionary::Entry &entry : dictionary->entries())
                elements.append(valueFromPlist(entry.second));
            return elements;
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Bool is a number here through isIntegral, so isEqual finds true equal to 1.
bool isNumber(const QVariant &value)
{
    const QMetaType type = value.metaType();
    return isIntegral(type) || type.id() == QMetaType::Double || type.id() == QMetaType::Float;
}

// The order of the tests matters: nil and null are settled first, so later steps may dereference
// what they hold, and containers are compared by content before the tests that need equal types. A
// QStringList can therefore equal a QVariantList with the same strings, while the string "1" does
// not equal the number 1.
bool isEqual(const QVariant &a, const QVariant &b)
{
    const Kind kindA = kindOf(a);
    const Kind kindB = kindOf(b);
    if (kindA == Kind::Nil || kindB == Kind::Nil)
        return kindA == kindB;
    if (kindA == Kind::Null || kindB == Kind::Null)
        return kindA == kindB;
    if (kindA == Kind::Plist || kindB == Kind::Plist) {
        // A property-list scalar equals the plain value it stands for.
        const QVariant plainA = kindA == Kind::Plist ? valueFromPlist(a.value<PlistRef>()) : a;
        const QVariant plainB = kindB == Kind::Plist ? valueFromPlist(b.value<PlistRef>()) : b;
        if (kindA == Kind::Plist && kindB == Kind::Plist) {
            const PlistRef plistA = a.value<PlistRef>();
            const PlistRef plistB = b.value<PlistRef>();
            // Comparing the pointers first spares a walk through the contents when both sides are
            // the same object.
            return plistA == plistB || *plistA == *plistB;
        }
        // The recursion ends after one step, since neither side is a property list any more. If a
        // side is still one, it is an array, a dictionary or a UID, and goes on to the container
        // tests, where a property-list array can equal a QVariantList.
        if (kindOf(plainA) != Kind::Plist && kindOf(plainB) != Kind::Plist)
            return isEqual(plainA, plainB);
    }
    if (isArrayKind(kindA, a) && isArrayKind(kindB, b)) {
        // elementsOf has a value for each kind that isArrayKind accepts, so the result is
        // dereferenced directly.
        const QVariantList elementsA = *elementsOf(a);
        const QVariantList elementsB = *elementsOf(b);
        if (elementsA.size() != elementsB.size())
            return false;
        for (qsizetype i = 0; i < elementsA.size(); ++i) {
            if (!isEqual(elementsA.at(i), elementsB.at(i)))
                return false;
        }
        return true;
    }
    if (isDictionaryKind(kindA, a) && isDictionaryKind(kindB, b)) {
        QStringList keysA = allKeys(a);
        QStringList keysB = allKeys(b);
        if (keysA.size() != keysB.size())
            return false;
        // A hash lists its keys in no fixed order, so both lists are sorted before they are
        // compared. Once they match, each lookup below finds its key on both sides.
        keysA.sort();
        keysB.sort();
        if (keysA != keysB)
            return false;
        for (const QString &key : std::as_const(keysA)) {
            if (!isEqual(valueForKey(a, key), valueForKey(b, key)))
                return false;
        }
        return true;
    }
    // The left object's own isEqual decides, so a class defines what equality means for it.
    if ((kindA == Kind::Coding || kindA == Kind::MutableCoding) && (kindB == Kind::Coding || kindB == Kind::MutableCoding))
        return codingOf(a, kindA)->isEqual(*codingOf(b, kindB));
    // QObjects are equal only when they are the same object; their properties are not compared.
    if (kindA == Kind::Object || kindB == Kind::Object)
        return kindA == kindB && a.value<QObject *>() == b.value<QObject *>();
    if (isNumber(a) && isNumber(b))
        return numbersEqual(a, b);
    // Numbers of different types were settled above, so for what is left a different type means a
    // different value.
    if (a.metaType() != b.metaType())
        return false;
    return a == b;
}

// Gives one address for an object however it is reached, since observers are looked up by it.
// Pointers to different bases of one object can differ, so the NSKeyValueObserving base is used
// where there is one, and otherwise the start of the complete object, which dynamic_cast to const
// void * finds.
const void *objectIdentity(const QVariant &object)
{
    const Kind kind = kindOf(object);
    switch (kind) {
    case Kind::Coding:
    case Kind::MutableCoding: {
        const NSKeyValueCoding *coding = codingOf(object, kind);
        if (const auto *observing = dynamic_cast<const NSKeyValueObserving *>(coding))
            return observing;
        return dynamic_cast<const void *>(coding);
    }
    case Kind::Object: {
        const QObject *qtObject = object.value<QObject *>();
        if (const auto *observing = dynamic_cast<const NSKeyValueObserving *>(qtObject))
            return observing;
        return dynamic_cast<const void *>(qtObject);
    }
    case Kind::Plist:
        return dynamic_cast<const void *>(object.value<PlistRef>().get());
    // Plain values have no identity; setAlongPath takes the null as the sign that it holds a copy
    // to store back.
    default:
        return nullptr;
    }
}

} // namespace platform
