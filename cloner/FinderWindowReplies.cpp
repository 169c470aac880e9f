/*
 * Turns the Finder's replies into optional values, all through directObject(), which passes on a
 * direct object only if its type matches exactly.
 */
#include "cloner/FinderWindowReplies.h"

#include "cloner/FinderWindowEvents.h"

namespace {

// Checking the type before reading keeps a missing or unexpected answer from passing as a real 0
// or false; callers see nothing instead.
NSAppleEventDescriptorPtr directObject(const NSAppleEventDescriptorPtr &reply, DescType type)
{
    if (!reply || reply->descriptorType() != typeAppleEvent)
        return nullptr;
    NSAppleEventDescriptorPtr object = reply->paramDescriptorForKeyword(keyDirectObject);
    if (!object || object->descriptorType() != type)
        return nullptr;
    return object;
}

} // namespace

std::optional<OSType> viewOfReply(const NSAppleEventDescriptorPtr &reply)
{
    if (const auto object = directObject(reply, typeEnumerated))
        return object->enumCodeValue();
    return std::nullopt;
}

std::optional<bool> toolbarVisibleOfReply(const NSAppleEventDescriptorPtr &reply)
{
    // A hidden toolbar gives an optional that holds false, which the clone copies; an empty one
    // makes it skip the toolbar.
    if (const auto object = directObject(reply, typeBoolean))
        return object->booleanValue();
    return std::nullopt;
}

std::optional<qint32> sidebarWidthOfReply(const NSAppleEventDescriptorPtr &reply)
{
    if (const auto object = directObject(reply, typeSInt32))
        return object->int32Value();
    return std::nullopt;
}

std::optional<QDRect> boundsOfReply(const NSAppleEventDescriptorPtr &reply)
{
    // The right type is not enough here: qdRectOfData() can still give nothing.
    if (const auto object = directObject(reply, typeQDRectangle))
        return platform::qdRectOfData(object->data());
    return std::nullopt;
}

std::optional<QByteArray> targetAliasOfReply(const NSAppleEventDescriptorPtr &reply)
{
    if (const auto object = directObject(reply, typeAlias))
        return object->data();
    return std::nullopt;
}
