/*
 * Keeps a set of indexes as a map from the first to the last index of each range.
 * addIndexesInRange merges ranges that overlap or touch, and removeIndex splits them, so equal
 * sets have equal maps and the lookups need to look at one neighbour only. Sums saturate, because
 * the full range holds one index more than NSUInteger can count.
 */
#include "platform/foundation/IndexSet.h"

#include <algorithm>
#include <limits>

namespace {
constexpr NSUInteger kLargest = std::numeric_limits<NSUInteger>::max();

NSUInteger saturatingAdd(NSUInteger a, NSUInteger b)
{
    // The test subtracts so that it cannot wrap around itself.
    return a > kLargest - b ? kLargest : a + b;
}
} // namespace

NSIndexSet::NSIndexSet(std::initializer_list<NSUInteger> indexes)
{
    for (NSUInteger index : indexes)
        addIndex(index);
}

NSIndexSet NSIndexSet::indexSetWithIndexesInRange(NSUInteger first, NSUInteger count)
{
    NSIndexSet set;
    set.addIndexesInRange(first, count);
    return set;
}

NSUInteger NSIndexSet::count() const
{
    NSUInteger total = 0;
    for (const auto &[first, last] : m_ranges)
        total = saturatingAdd(total, saturatingAdd(last - first, 1));
    return total;
}

bool NSIndexSet::containsIndex(NSUInteger index) const
{
    // upper_bound finds the first range that starts after index, so only the range before it can
    // hold index.
    auto it = m_ranges.upper_bound(index);
    if (it == m_ranges.begin())
        return false;
    --it;
    return index <= it->second;
}

std::optional<NSUInteger> NSIndexSet::firstIndex() const
{
    if (m_ranges.empty())
        return std::nullopt;
    return m_ranges.begin()->first;
}

std::optional<NSUInteger> NSIndexSet::lastIndex() const
{
    if (m_ranges.empty())
        return std::nullopt;
    return m_ranges.rbegin()->second;
}

NSUInteger NSIndexSet::countOfIndexesBelow(NSUInteger index) const
{
    NSUInteger below = 0;
    for (const auto &[first, last] : m_ranges) {
        if (first >= index)
            break;
        // With ranges 2 to 5 and 8 to 9 and an index of 9, this adds 4 and then 1.
        below = saturatingAdd(below, saturatingAdd((last < index ? last : index - 1) - first, 1));
    }
    return below;
}

void NSIndexSet::addIndexesInRange(NSUInteger first, NSUInteger count)
{
    if (count == 0)
        return;
    NSUInteger last = count - 1 > kLargest - first ? kLargest : first + (count - 1);
    // Merge with every range that overlaps or touches [first, last].
    auto it = m_ranges.upper_bound(first);
    // Adding 4 to 6 to the ranges 1 to 3 and 7 to 9 starts at the first of them and ends as 1 to
    // 9. The tests for kLargest come first because adding 1 to it would wrap to 0.
    if (it != m_ranges.begin()) {
        auto before = std::prev(it);
        if (before->second == kLargest || before->second + 1 >= first)
            it = before;
    }
    while (it != m_ranges.end() && (last == kLargest || it->first <= last + 1)) {
        first = std::min(first, it->first);
        last = std::max(last, it->second);
        it = m_ranges.erase(it);
    }
    m_ranges.emplace(first, last);
}

void NSIndexSet::removeIndex(NSUInteger index)
{
    auto it = m_ranges.upper_bound(index);
    if (it == m_ranges.begin())
        return;
    --it;
    const NSUInteger first = it->first;
    const NSUInteger last = it->second;
    if (index > last)
        return;
    // The old range goes first: it has the same key as the left remainder, and emplace does not
    // overwrite an existing key.
    m_ranges.erase(it);
    if (first < index)
        m_ranges.emplace(first, index - 1);
    if (index < last)
        m_ranges.emplace(index + 1, last);
}

void NSIndexSet::removeAllIndexes()
{
    m_ranges.clear();
}

QList<NSUInteger> NSIndexSet::indexes() const
{
    QList<NSUInteger> all;
    for (const auto &[first, last] : m_ranges) {
        // The loop ends after the append rather than in its condition, since no index is greater
        // than the largest one.
        for (NSUInteger index = first;; ++index) {
            all.append(index);
            if (index == last)
                break;
        }
    }
    return all;
}
