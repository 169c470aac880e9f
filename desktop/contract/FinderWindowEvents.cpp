/*
 * Builds the Finder's window events and sends them. The property events address window 1, the
 * front one, through windowPropertySpecifier, so a caller chooses the property but not the window.
 * Any of the events can then go through sendAndWait, which folds a failed send and a failed
 * handler into one kind of error.
 */
#include "desktop/contract/FinderWindowEvents.h"

#include "desktop/contract/WindowSpecifiers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FinderRegistry.h"

namespace desktop::contract {

using platform::eventTo;
using platform::valueDesc;

AppleEvent makeWindowEvent(const ProcessSerialNumber &finder)
{
    AppleEvent event = eventTo(finder, kAECoreSuite, kAECreateElement);
    AEPutParamDesc(event, keyAEObjectClass, valueDesc(typeType, cFinderWindow));
    return event;
}

AppleEvent getPropertyEvent(const ProcessSerialNumber &finder, DescType property)
{
    AppleEvent event = eventTo(finder, kAECoreSuite, kAEGetData);
    AEPutParamDesc(event, keyDirectObject, windowPropertySpecifier(1, property));
    if (property == pTarget)
        AEPutParamDesc(event, keyAERequestedType, valueDesc(typeType, typeAlias));
    return event;
}

AppleEvent setPropertyEvent(const ProcessSerialNumber &finder, DescType property, const AEDesc &value)
{
    AppleEvent event = eventTo(finder, kAECoreSuite, kAESetData);
    AEPutParamDesc(event, keyAEData, value);
    // Put after the value on purpose: the order of the two parameters is part of the event's
    // bytes.
    AEPutParamDesc(event, keyDirectObject, windowPropertySpecifier(1, property));
    return event;
}

std::variant<AppleEvent, OSErr> sendAndWait(const AppleEvent &event, qint32 timeOutInTicks)
{
    AppleEvent reply;
    if (const OSStatus error = AESendMessage(event, reply, kAEWaitReply, timeOutInTicks))
        return OSErr(error);
    AEDesc number;
    // A delivered reply can still carry the handler's failure, so a send without error is not yet
    // success. A reply without an error number, or with 0, counts as success.
    if (AEGetParamDesc(reply, keyErrorNumber, typeSInt32, number) == noErr) {
        if (const qint32 error = platform::scalarOf<qint32>(number, typeSInt32).value_or(0))
            return OSErr(error);
    }
    return reply;
}

} // namespace desktop::contract
