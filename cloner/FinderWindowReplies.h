#pragma once
// What Frestle makes of the Finder's replies to its reads. A reply counts only
// when it is an event whose direct object has the one type expected of the
// property; an error reply carries no direct object and so reads as nothing.

#include "platform/appleevents/NSAppleEventDescriptor.h"
#include "platform/foundation/MacTypes.h"

#include <QByteArray>

#include <optional>

std::optional<OSType> viewOfReply(const NSAppleEventDescriptorPtr &reply);
std::optional<bool> toolbarVisibleOfReply(const NSAppleEventDescriptorPtr &reply);
std::optional<qint32> sidebarWidthOfReply(const NSAppleEventDescriptorPtr &reply);
// Only "qdrt" data of exactly 8 bytes, taken as they stand.
std::optional<QDRect> boundsOfReply(const NSAppleEventDescriptorPtr &reply);
// The alias data, which may or may not still resolve to a path.
std::optional<QByteArray> targetAliasOfReply(const NSAppleEventDescriptorPtr &reply);
