/*
 * Fills a plain record from the pairs first and coerces it to the requested type second; a failure
 * in either step gives nil.
 */
#include "aevt/AEVTRecordBuilder.h"

#include "platform/appleevents/AECoercion.h"
#include "platform/foundation/SystemLog.h"

constinit AEVTBuilderSlot<AEVTRecordBuilder> aevt::record;

NSAppleEventDescriptorPtr AEVTRecordBuilder::make(DescType type, AEVTPairList pairs) const
{
    const auto record = NSAppleEventDescriptor::recordDescriptor();
    if (!record || !aevt::setPairs(*record, pairs))
        return nullptr;
    AEDesc coerced;
    const OSErr error = AECoerceDesc(record->aeDesc(), type, coerced);
    if (error != noErr) {
        NSLog("Got error %d when calling AECoerceDesc", int(error));
        return nullptr;
    }
    // The new descriptor takes coerced over without a copy, so it is moved in and not disposed of
    // here.
    return NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(coerced));
}

void AEVTRecordBuilder::load()
{
    aevt::record.registerClass(aevt::classObject<AEVTRecordBuilder>);
}

namespace {
const bool loaded = (AEVTRecordBuilder::load(), true);
}
