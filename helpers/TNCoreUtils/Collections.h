#pragma once
// Arrays and sets: safe element access, search by key path, flattening,
// moving elements within an array, free copy names, new identifiers.

#include "platform/foundation/IndexSet.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace TNCoreUtils {

// The element at the index; nullopt when the index is not below the count.
template <typename T>
std::optional<T> tnObjectAtIndex(const QList<T> &array, quint32 index)
{
    if (quint64(index) >= quint64(array.size()))
        return std::nullopt;
    return array.at(qsizetype(index));
}

// The first element, in the array's order, whose value at the key path (as
// the platform's key-value coding reads it, arrays by index) equals the
// value (the platform's isEqual); nil when none does.
QVariant tnObjectWithValue(const QVariantList &array, const QVariant &value, const QString &keyPath);

// Each element's text: strings as they are, numbers in decimal, anything
// else its description.
QStringList tnStringValues(const QVariantList &array);

// All elements of all the arrays, in order.
template <typename T>
QList<T> tnFlattenedMutableArrayOfArrays(const QList<QList<T>> &arrays)
{
    QList<T> all;
    for (const QList<T> &array : arrays)
        all.append(array);
    return all;
}

// The union of all the sets.
template <typename T>
QSet<T> tnFlattenedMutableSetOfSets(const QList<QSet<T>> &sets)
{
    QSet<T> all;
    for (const QSet<T> &set : sets)
        all.unite(set);
    return all;
}

// Adds the receiver's members to the set given (which changes; the
// receiver does not).
template <typename T>
void tnUnionWithSet(const QSet<T> &receiver, QSet<T> &set)
{
    set.unite(receiver);
}

// The name when the names do not hold it; otherwise the first of "name 1",
// "name 2", ... that they do not hold.
QString tnUniqueCopyNameForName(const QStringList &names, const QString &name);

// Moves one element so that it lands just before the element that was at
// index to (to may be the count: the element goes last). From below to, it
// ends at to - 1; from above, at to. False, with nothing changed, when from
// is not below the count or to is above it.
template <typename T>
bool tnMoveObjectAtIndex(QList<T> &array, quint32 from, quint32 to)
{
    const quint64 count = quint64(array.size());
    if (quint64(from) >= count || quint64(to) > count)
        return false;
    if (from < to) {
        array.insert(qsizetype(to), array.at(qsizetype(from)));
        array.removeAt(qsizetype(from));
    } else if (from > to) {
        T moving = array.takeAt(qsizetype(from));
        array.insert(qsizetype(to), std::move(moving));
    }
    return true;
}

// Moves the elements at the indexes, as one block in their order, to just
// before the element that was at index to; past the end they go last. The
// place is the element's, not its value's, so equal elements elsewhere do
// not draw the block. When the element at to is itself moved, the block
// goes before the first element after it that stays, or last. False, with
// nothing changed, when an index is not below the count.
template <typename T>
bool tnMoveObjectsAtIndexes(QList<T> &array, const NSIndexSet &indexes, quint32 to)
{
    const quint64 count = quint64(array.size());
    if (indexes.isEmpty())
        return true;
    if (*indexes.lastIndex() >= count)
        return false;
    // The anchor: the first element at or after to that stays.
    quint64 anchor = to;
    while (anchor < count && indexes.containsIndex(anchor))
        ++anchor;
    QList<T> moved;
    QList<T> staying;
    moved.reserve(qsizetype(indexes.count()));
    staying.reserve(array.size() - qsizetype(indexes.count()));
    for (qsizetype i = 0; i < array.size(); ++i)
        (indexes.containsIndex(quint64(i)) ? moved : staying).append(std::move(array[i]));
    const qsizetype at = anchor >= count ? staying.size() : qsizetype(anchor - indexes.countOfIndexesBelow(anchor));
    QList<T> result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < at; ++i)
        result.append(std::move(staying[i]));
    for (T &element : moved)
        result.append(std::move(element));
    for (qsizetype i = at; i < staying.size(); ++i)
        result.append(std::move(staying[i]));
    array = std::move(result);
    return true;
}

// A new universally unique identifier, in the canonical upper-case form
// ("68753A44-4D6F-1226-9C60-0050E4C00067").
QString tnUUID();

} // namespace TNCoreUtils
