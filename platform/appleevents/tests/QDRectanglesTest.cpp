/*
 * Checks the conversion of a QDRect to and from its eight raw bytes and its descriptor form, where
 * input of the wrong length, type or shape must give nullopt.
 */
#include "platform/appleevents/QDRectangles.h"

#include <gtest/gtest.h>

namespace {

TEST(QDRectangles, DataIsTheFourFieldsInMemoryOrder)
{
    const QDRect rect{100, 200, 500, 800};
    const qint16 fields[] = {100, 200, 500, 800};
    const QByteArray bytes(reinterpret_cast<const char *>(fields), sizeof fields);
    EXPECT_EQ(platform::qdRectData(rect), bytes);
    EXPECT_EQ(platform::qdRectOfData(bytes), rect);
    // Nine bytes, then seven: only the exact size is accepted.
    EXPECT_EQ(platform::qdRectOfData(bytes + '\0'), std::nullopt);
    EXPECT_EQ(platform::qdRectOfData(bytes.left(7)), std::nullopt);
}

TEST(QDRectangles, OnlyAQdrtDescriptorOfEightBytesIsARectangle)
{
    const QDRect rect{-1, -32768, 32767, 0};
    EXPECT_EQ(platform::qdRectOfDesc(platform::qdRectDesc(rect)), rect);
    AEDesc other;
    // The data is a valid rectangle, so only the type can cause the refusal.
    AECreateDesc(typeSInt32, platform::qdRectData(rect), other);
    EXPECT_EQ(platform::qdRectOfDesc(other), std::nullopt) << "another type";
    AEDescList list;
    AECreateList(false, list);
    // The type now matches while the content is still a list, so checking the type alone would not
    // be enough.
    list.descriptorType = typeQDRectangle;
    EXPECT_EQ(platform::qdRectOfDesc(list), std::nullopt) << "a list labelled qdrt";
}

} // namespace
