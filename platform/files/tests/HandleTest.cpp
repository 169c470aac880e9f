/*
 * Checks the life of a memory block: creation, resizing, moving and disposal. A handle owns its
 * block, so a move empties the source, and a null handle answers size 0 instead of failing.
 * Contents are compared with their full length, zero bytes included.
 */
#include "platform/files/Handle.h"

#include "platform/files/FileManagerErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string_view>

namespace {

std::string_view bytesOf(const Handle &handle)
{
    return {handle.data(), std::size_t(GetHandleSize(handle))};
}

TEST(Handle, NewBlocksAreZeroFilledAndEmptyOnesAreNotNull)
{
    const Handle block = NewHandle(16);
    ASSERT_TRUE(block);
    EXPECT_EQ(bytesOf(block), std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));

    const Handle empty = NewHandle(0);
    EXPECT_TRUE(empty);
    EXPECT_EQ(GetHandleSize(empty), 0);

    // A null handle and an empty block both have size 0, so only the test for null tells a failed
    // allocation from an empty one.
    for (const qsizetype impossible : {qsizetype(-1), std::numeric_limits<qsizetype>::max()}) {
        const Handle none = NewHandle(impossible);
        EXPECT_FALSE(none);
        EXPECT_EQ(GetHandleSize(none), 0);
    }
}

TEST(Handle, ResizingKeepsTheLeadingBytes)
{
    Handle block = NewHandle(4);
    ASSERT_TRUE(block);
    std::memcpy(block.data(), "abcd", 4);

    ASSERT_EQ(SetHandleSize(block, 8), noErr);
    EXPECT_EQ(bytesOf(block), std::string_view("abcd\0\0\0\0", 8));
    ASSERT_EQ(SetHandleSize(block, 2), noErr);
    EXPECT_EQ(bytesOf(block), "ab");
    // The third byte was 'c' before the block shrank to 2, so growing must clear it and not just
    // raise the size.
    ASSERT_EQ(SetHandleSize(block, 3), noErr);
    EXPECT_EQ(bytesOf(block), std::string_view("ab\0", 3)); // regrown bytes are zeros again

    // A failed resize must leave both the size and the bytes as they were.
    EXPECT_EQ(SetHandleSize(block, std::numeric_limits<qsizetype>::max()), memFullErr);
    EXPECT_EQ(bytesOf(block), std::string_view("ab\0", 3));
    EXPECT_EQ(SetHandleSize(block, -1), paramErr);

    Handle none;
    EXPECT_EQ(SetHandleSize(none, 4), paramErr);
    EXPECT_FALSE(none);
}

TEST(Handle, OwnershipMovesAndDisposingLeavesNull)
{
    Handle first = NewHandle(3);
    ASSERT_TRUE(first);
    std::memcpy(first.data(), "xyz", 3);

    Handle second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(GetHandleSize(first), 0);
    EXPECT_EQ(bytesOf(second), "xyz");

    // A handle that was moved from can be filled again.
    first = std::move(second);
    EXPECT_EQ(bytesOf(first), "xyz");

    DisposeHandle(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(GetHandleSize(first), 0);
}

} // namespace
