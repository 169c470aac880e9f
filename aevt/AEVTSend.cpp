/*
 * Sends an event and blocks until its reply or the time-out; both forms share one path, and the
 * short one drops the status.
 */
#include "aevt/AEVTSend.h"

#include "platform/appleevents/AESend.h"

NSAppleEventDescriptorPtr sendWithImmediateReply(const NSAppleEventDescriptorPtr &event)
{
    OSStatus status = noErr;
    return sendWithImmediateReply(event, &status);
}

NSAppleEventDescriptorPtr sendWithImmediateReply(const NSAppleEventDescriptorPtr &event, OSStatus *status)
{
    // Checked first because the send reads the event through the pointer.
    if (!event) {
        *status = errAENotAppleEvent;
        return nullptr;
    }
    AppleEvent reply;
    *status = AESendMessage(event->aeDesc(), reply, kAEWaitReply, kAEDefaultTimeout);
    if (*status != noErr)
        return nullptr;
    return NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(reply));
}
