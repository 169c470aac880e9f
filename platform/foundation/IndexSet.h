#pragma once
// Index sets: sets of unsigned indexes kept as sorted, disjoint ranges, so a
// long run of indexes costs one entry.

#include <QList>
#include <QtGlobal>

#include <map>
#include <optional>

using NSUInteger = quint64;

class NSIndexSet
{
public:
    NSIndexSet() = default;
    explicit NSIndexSet(NSUInteger index) { addIndex(index); }
    NSIndexSet(std::initializer_list<NSUInteger> indexes);
    // The indexes first to first + count - 1 (none for a count of 0; the
    // range ends at the largest index when it would run past it).
    static NSIndexSet indexSetWithIndexesInRange(NSUInteger first, NSUInteger count);

    // Saturates at the largest index, the one count an index set cannot hold.
    NSUInteger count() const;
    bool isEmpty() const { return m_ranges.empty(); }
    bool containsIndex(NSUInteger index) const;
    std::optional<NSUInteger> firstIndex() const;
    std::optional<NSUInteger> lastIndex() const;
    // How many of the indexes are below the given one.
    NSUInteger countOfIndexesBelow(NSUInteger index) const;

    void addIndex(NSUInteger index) { addIndexesInRange(index, 1); }
    void addIndexesInRange(NSUInteger first, NSUInteger count);
    void removeIndex(NSUInteger index);
    void removeAllIndexes();

    // Every index, ascending.
    QList<NSUInteger> indexes() const;
    // The ranges, ascending: first and last index of each.
    const std::map<NSUInteger, NSUInteger> &ranges() const { return m_ranges; }

    friend bool operator==(const NSIndexSet &a, const NSIndexSet &b) { return a.m_ranges == b.m_ranges; }

private:
    std::map<NSUInteger, NSUInteger> m_ranges; // first -> last, disjoint and not touching
};

using NSMutableIndexSet = NSIndexSet;
