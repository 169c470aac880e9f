/*
 * Checks that NSIndexSet keeps its indexes as ranges that join when they touch and split when an
 * index is taken out, and that its counts and lookups agree with them.
 */
#include "platform/foundation/IndexSet.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

std::vector<std::pair<NSUInteger, NSUInteger>> rangesOf(const NSIndexSet &set)
{
    return {set.ranges().begin(), set.ranges().end()};
}

TEST(IndexSet, RangesMergeWhenTheyTouchOrOverlap)
{
    // Ranges go in as first and count but come out as first and last, both inclusive. In the
    // bridging case 0..1 and 5..6 are joined by 2..4 into 0..6, which is 7 indexes. In the last
    // case five indexes from the maximum minus one would overflow, so the range stops at the
    // maximum and holds 2.
    const struct {
        const char *name;
        std::vector<std::pair<NSUInteger, NSUInteger>> added; // first, count
        std::vector<std::pair<NSUInteger, NSUInteger>> ranges; // first, last
        NSUInteger count;
    } cases[] = {
        {"apart", {{1, 2}, {5, 1}}, {{1, 2}, {5, 5}}, 3},
        {"touching after", {{1, 2}, {3, 2}}, {{1, 4}}, 4},
        {"touching before", {{3, 2}, {1, 2}}, {{1, 4}}, 4},
        {"bridging two", {{0, 2}, {5, 2}, {2, 3}}, {{0, 6}}, 7},
        {"inside", {{0, 10}, {3, 2}}, {{0, 9}}, 10},
        {"empty range", {{4, 0}}, {}, 0},
        {"up to the largest index", {{std::numeric_limits<NSUInteger>::max() - 1, 5}},
         {{std::numeric_limits<NSUInteger>::max() - 1, std::numeric_limits<NSUInteger>::max()}}, 2},
    };
    for (const auto &c : cases) {
        NSIndexSet set;
        for (const auto &[first, count] : c.added)
            set.addIndexesInRange(first, count);
        EXPECT_EQ(rangesOf(set), c.ranges) << c.name;
        EXPECT_EQ(set.count(), c.count) << c.name;
    }
}

TEST(IndexSet, RemovingSplitsARange)
{
    NSIndexSet set = NSIndexSet::indexSetWithIndexesInRange(2, 5); // 2..6
    // Taking 4 out of 2..6 leaves 2..3 and 5..6.
    set.removeIndex(4);
    set.removeIndex(9); // absent: nothing happens
    EXPECT_EQ(set.indexes(), (QList<NSUInteger>{2, 3, 5, 6}));
    EXPECT_TRUE(set.containsIndex(5));
    EXPECT_FALSE(set.containsIndex(4));
    // The bound itself is not counted: only 2 and 3 lie below 5.
    EXPECT_EQ(set.countOfIndexesBelow(5), 2u);
    EXPECT_EQ(set.countOfIndexesBelow(100), 4u);
    EXPECT_EQ(set.countOfIndexesBelow(0), 0u);
    EXPECT_EQ(set.firstIndex(), 2u);
    EXPECT_EQ(set.lastIndex(), 6u);
    set.removeAllIndexes();
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(set.firstIndex(), std::nullopt);
}

} // namespace
