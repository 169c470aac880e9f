#include "aevt/AEVTSend.h"

#include "platform/appleevents/AESend.h"

NSAppleEventDescriptorPtr sendWithImmediateReply(const NSAppleEventDescriptorPtr &event)
{
    if (!event)
        return nullptr;
    AppleEvent reply;
    if (AESendMessage(event->aeDesc(), reply, kAEWaitReply, kAEDefaultTimeout) != noErr)
        return nullptr;
    return NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(reply));
}
