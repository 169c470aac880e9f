#pragma once
// Sort descriptors: a key, a direction and the comparison to use, as a
// table's sort order. A list of them orders by the first, then the next for
// ties, and so on.

#include "platform/appkit/NSKeyValueObserving.h"

#include <QList>
#include <QString>

// The comparison selector: compare: or caseInsensitiveCompare:.
enum class NSSortComparison { Compare, CaseInsensitiveCompare };

class NSSortDescriptor
{
public:
    NSSortDescriptor(QString key, bool ascending, NSSortComparison comparison = NSSortComparison::Compare)
        : m_key(std::move(key)), m_ascending(ascending), m_comparison(comparison) {}

    QString key() const { return m_key; }
    bool ascending() const { return m_ascending; }
    NSSortComparison comparison() const { return m_comparison; }
    NSSortDescriptor reversedSortDescriptor() const { return {m_key, !m_ascending, m_comparison}; }

    // Negative, zero or positive as a comes before, with or after b in this
    // order. Strings compare by their UTF-16 code units (Compare) or folded
    // case; numbers and booleans by value; an absent value before any other.
    int compareObject(const NSKeyValueCoding &a, const NSKeyValueCoding &b) const;

    friend bool operator==(const NSSortDescriptor &, const NSSortDescriptor &) = default;

private:
    QString m_key;
    bool m_ascending;
    NSSortComparison m_comparison;
};

namespace platform {
// Sorts stably by the descriptors in order.
void sortByDescriptors(NSKeyValueCodingList &objects, const QList<NSSortDescriptor> &descriptors);
} // namespace platform
