/*
 * Sorts key-value coded objects by a list of descriptors: the first descriptor that finds a
 * difference between two objects' values decides their order.
 */
#include "platform/appkit/NSSortDescriptor.h"

#include <algorithm>

namespace {

int compareValues(const QVariant &a, const QVariant &b, NSSortComparison comparison)
{
    // An absent value counts as 0 and a present one as 1, so absent against present gives 0 - 1 =
    // -1, and two absent values tie.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
        const Qt::CaseSensitivity sensitivity =
            comparison == NSSortComparison::CaseInsensitiveCompare ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const int order = QString::compare(a.toString(), b.toString(), sensitivity);
        return (order > 0) - (order < 0);
    }
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    // Values that QVariant finds unordered end here too and count as a tie.
    return 0;
}

} // namespace

int NSSortDescriptor::compareObject(const NSKeyValueCoding &a, const NSKeyValueCoding &b) const
{
    const int order = compareValues(a.valueForKey(m_key), b.valueForKey(m_key), m_comparison);
    return m_ascending ? order : -order;
}

namespace platform {

void sortByDescriptors(NSKeyValueCodingList &objects, const QList<NSSortDescriptor> &descriptors)
{
    std::stable_sort(objects.begin(), objects.end(), [&](const NSKeyValueCodingRef &a, const NSKeyValueCodingRef &b) {
        for (const NSSortDescriptor &descriptor : descriptors) {
            if (const int order = descriptor.compareObject(*a, *b))
                return order < 0;
        }
        // A tie under all descriptors puts neither object first, so the stable sort keeps their
        // present order.
        return false;
    });
}

} // namespace platform
