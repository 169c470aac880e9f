#pragma once
// Index sets from numbers and back, and the null object's enumeration.

#include "platform/foundation/IndexSet.h"
#include "platform/foundation/KeyValueCoding.h"

#include <QList>
#include <QVariant>
#include <QVariantList>

#include <concepts>
#include <ranges>
#include <type_traits>

namespace TNUtils {

namespace detail {
// A number's unsigned 32-bit value, as the platform's unsignedIntValue
// takes it (-1 is 4294967295, 2.7 is 2); nothing for what is no number.
std::optional<quint32> unsignedIntValue(const QVariant &number);
} // namespace detail

// A new index set holding each number's unsigned 32-bit value; the numbers
// come from any sequence: an array, a set, an enumerator. Elements that are
// no numbers (in a list of values), and reals that are no finite number or
// too large for any integer, are passed over.
template <std::ranges::input_range Numbers>
NSMutableIndexSet tnIndexSetWithNumbers(const Numbers &numbers)
{
    NSMutableIndexSet indexes;
    for (const auto &number : numbers) {
        using Element = std::remove_cvref_t<decltype(number)>;
        if constexpr (std::is_same_v<Element, QVariant>) {
            if (const std::optional<quint32> value = detail::unsignedIntValue(number))
                indexes.addIndex(*value);
        } else {
            static_assert(std::is_arithmetic_v<Element>, "an index set is made of numbers");
            if constexpr (std::is_floating_point_v<Element>) {
                if (const std::optional<quint32> value = detail::unsignedIntValue(QVariant(double(number))))
                    indexes.addIndex(*value);
            } else {
                indexes.addIndex(quint32(number));
            }
        }
    }
    return indexes;
}

// One number per index, ascending.
QList<NSUInteger> tnArrayWithIndexes(const NSIndexSet &indexes);

// The elements of a collection (a dictionary's values), to enumerate in place
// of it: the null object and nil enumerate as nothing, so a collection that
// may be the null object is walked without a check. An object that is no
// collection enumerates as nothing too.
QVariantList objectEnumerator(const QVariant &collection);

} // namespace TNUtils
