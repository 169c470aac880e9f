/*
 * Sends an event without waiting and reports only whether the send call succeeded.
 */
#include "aevt/SendAndForget.h"

#include "platform/appleevents/AESend.h"

bool tnSend(const NSAppleEventDescriptorPtr &event)
{
    if (!event)
        return false;
    AppleEvent reply;
    // AESend takes a reply descriptor even with kAENoReply, so it gets an empty one.
    AECreateDesc(typeNull, {}, reply);
    const OSErr error = AESend(event->aeDesc(), reply, kAENoReply, kAENormalPriority, kNoTimeOut);
    AEDisposeDesc(reply);
    return error == noErr;
}
