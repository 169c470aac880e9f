/*
 * Reduces numbers held in QVariants to the 32-bit values that the index set template in the header
 * adds, and lists index sets and collections for iteration.
 */
#include "helpers/TNUtils/IndexSets.h"

#include <cmath>

namespace TNUtils {

namespace detail {

std::optional<quint32> unsignedIntValue(const QVariant &number)
{
    if (!platform::isNumber(number))
        return std::nullopt;
    const QMetaType type = number.metaType();
    if (type.id() == QMetaType::Double || type.id() == QMetaType::Float) {
        const double value = number.toDouble();
        if (!std::isfinite(value))
            return std::nullopt;
        // Cut towards zero, then wrap as an integer would.
        const double truncated = std::trunc(value);
        // The bound is 2^63. Casting a double at or beyond it to qint64 is undefined, so such
        // values are refused first; -1.5 passes, is cut to -1 and wraps to 4294967295.
        if (std::fabs(truncated) >= 9223372036854775808.0)
            return std::nullopt;
        return quint32(quint64(qint64(truncated)));
    }
    // Unsigned 64-bit types are read as such, since their upper half does not fit a qint64. The
    // cast keeps the low 32 bits: 4294967298 becomes 2.
    if (type.id() == QMetaType::ULongLong || type.id() == QMetaType::ULong)
        return quint32(number.toULongLong());
    return quint32(quint64(number.toLongLong()));
}

} // namespace detail

QList<NSUInteger> tnArrayWithIndexes(const NSIndexSet &indexes)
{
    return indexes.indexes();
}

QVariantList objectEnumerator(const QVariant &collection)
{
    return platform::elementsOf(collection).value_or(QVariantList());
}

} // namespace TNUtils
