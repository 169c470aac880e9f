/*
 * Builds the quit event for one serial number and sends it, or sends it to each running
 * application in turn.
 */
#include "platform/processes/QuitEvent.h"

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/bus/ApplicationRegistry.h"

namespace platform {

OSStatus sendQuitEvent(const ProcessSerialNumber &psn, ReplyWait wait)
{
    const AppleEvent event = eventTo(psn, kCoreEventClass, kAEQuitApplication);
    AppleEvent reply;
    return AESendMessage(event, reply, wait == ReplyWait::WaitReply ? kAEWaitReply : kAENoReply, kAEDefaultTimeout);
}

void quitEveryApplication()
{
    // Without a list nothing is sent. Results are dropped, so one failed send does not keep the
    // rest from being asked.
    for (const ProcessSerialNumber &psn : runningApplications().value_or(QList<ProcessSerialNumber>()))
        sendQuitEvent(psn, ReplyWait::NoReply);
}

} // namespace platform
