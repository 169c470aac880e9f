// The Finder's replies to the reads: only an event whose direct object has the
// one expected type gives a value.
#include "cloner/FinderWindowReplies.h"

#include "cloner/FinderWindowEvents.h"

#include <gtest/gtest.h>

namespace {

// Wraps a value as the direct object of an answer event, the place the readers take it from.
// errorReply passes null because its event carries an error number instead of a value.
NSAppleEventDescriptorPtr reply(const NSAppleEventDescriptorPtr &directObject)
{
    auto event = NSAppleEventDescriptor::appleEventWithEventClass(fourCharCode("aevt"), fourCharCode("ansr"), nullptr,
                                                                  kAutoGenerateReturnID, kAnyTransactionID);
    event->setDescriptor(directObject, keyDirectObject);
    return event;
}

NSAppleEventDescriptorPtr errorReply()
{
    auto event = reply(nullptr);
    event->setDescriptor(NSAppleEventDescriptor::descriptorWithInt32(-1728), keyErrorNumber);
    return event;
}

// Pairs any type code with any bytes, so a test can build mismatches such as a rectangle of 7
// bytes.
NSAppleEventDescriptorPtr bytes(DescType type, const QByteArray &data)
{
    return NSAppleEventDescriptor::descriptorWithDescriptorType(type, data);
}

// Four 16-bit fields, 8 bytes; the cases below lengthen this to 10 and cut it to 7.
const QByteArray kRectBytes = platform::qdRectData({100, 200, 500, 800});

// The readers return optionals, and an empty one equals neither false nor 0. The expectations of
// false and 0 therefore also prove that a value was found.
TEST(FinderWindowReplies, EachReadTakesOnlyItsOwnTypeFromAnEvent)
{
    const auto enumeration = NSAppleEventDescriptor::descriptorWithEnumCode(fourCharCode("lsvw"));
    const auto zero = NSAppleEventDescriptor::descriptorWithInt32(0);

    EXPECT_EQ(viewOfReply(reply(enumeration)), fourCharCode("lsvw"));
    EXPECT_EQ(viewOfReply(reply(NSAppleEventDescriptor::descriptorWithTypeCode(fourCharCode("lsvw")))), std::nullopt)
        << "a type value is no enumeration";

    EXPECT_EQ(toolbarVisibleOfReply(reply(bytes(fourCharCode("bool"), QByteArray(1, '\1')))), true);
    EXPECT_EQ(toolbarVisibleOfReply(reply(bytes(fourCharCode("bool"), QByteArray(1, '\0')))), false);
    EXPECT_EQ(toolbarVisibleOfReply(reply(bytes(fourCharCode("true"), {}))), std::nullopt) << "another boolean type";
    EXPECT_EQ(toolbarVisibleOfReply(reply(NSAppleEventDescriptor::descriptorWithInt32(1))), std::nullopt);

    EXPECT_EQ(sidebarWidthOfReply(reply(zero)), 0) << "a width of 0 is a width";
    EXPECT_EQ(sidebarWidthOfReply(reply(NSAppleEventDescriptor::descriptorWithInt32(-3))), -3);
    // The two bytes would read as 0, but a short integer is refused by its type and not converted.
    EXPECT_EQ(sidebarWidthOfReply(reply(bytes(fourCharCode("shor"), QByteArray(2, '\0')))), std::nullopt);

    EXPECT_EQ(boundsOfReply(reply(bytes(fourCharCode("qdrt"), kRectBytes))), (QDRect{100, 200, 500, 800}));
    EXPECT_EQ(boundsOfReply(reply(bytes(fourCharCode("qdrt"), kRectBytes + QByteArray(2, '\0')))), std::nullopt) << "10 bytes";
    EXPECT_EQ(boundsOfReply(reply(bytes(fourCharCode("qdrt"), kRectBytes.left(7)))), std::nullopt);
    // The same 8 bytes that give a rectangle above are refused under another type code.
    EXPECT_EQ(boundsOfReply(reply(bytes(fourCharCode("data"), kRectBytes))), std::nullopt);

    // The alias comes back as its raw bytes, so arbitrary text can stand for a record here.
    EXPECT_EQ(targetAliasOfReply(reply(bytes(fourCharCode("alis"), "alias record"))), QByteArray("alias record"));
    EXPECT_EQ(targetAliasOfReply(reply(bytes(fourCharCode("furl"), "file:///tmp"))), std::nullopt);
}

TEST(FinderWindowReplies, NoReplyAnErrorReplyOrANonEventGivesNothing)
{
    // The bare enumeration would satisfy viewOfReply by type, so it shows that the enclosing event
    // is required.
    const NSAppleEventDescriptorPtr noValue[] = {
        nullptr,
        errorReply(),
        // The right type, but not inside an event.
        NSAppleEventDescriptor::descriptorWithEnumCode(fourCharCode("lsvw")),
    };
    // Every reader gets every input, including the null pointer, which must give an empty result
    // and not be dereferenced.
    for (const NSAppleEventDescriptorPtr &r : noValue) {
        EXPECT_EQ(viewOfReply(r), std::nullopt);
        EXPECT_EQ(toolbarVisibleOfReply(r), std::nullopt);
        EXPECT_EQ(sidebarWidthOfReply(r), std::nullopt);
        EXPECT_EQ(boundsOfReply(r), std::nullopt);
        EXPECT_EQ(targetAliasOfReply(r), std::nullopt);
    }
}

} // namespace
