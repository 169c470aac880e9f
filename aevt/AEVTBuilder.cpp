/*
 * Turns an event class, an ID, a target process and a pair list into one addressed Apple Event,
 * and registers the builder in its slot during static initialization.
 */
#include "aevt/AEVTBuilder.h"

constinit AEVTBuilderSlot<AEVTBuilder> aevt::event;

NSAppleEventDescriptorPtr AEVTBuilder::classIdTarget(AEEventClass eventClass, AEEventID eventID,
                                                     ProcessSerialNumber target, AEVTPairList pairs) const
{
    // The address is the serial number as it lies in memory.
    const auto address = NSAppleEventDescriptor::descriptorWithDescriptorType(
        typeProcessSerialNumber, QByteArrayView(reinterpret_cast<const char *>(&target), sizeof target));
    auto event = NSAppleEventDescriptor::appleEventWithEventClass(eventClass, eventID, address,
                                                                  kAutoGenerateReturnID, kAnyTransactionID);
    // Parameters set before a bad pair go with the dropped event, so the caller gets a whole event
    // or nil.
    if (!event || !aevt::setPairs(*event, pairs))
        return nullptr;
    return event;
}

void AEVTBuilder::load()
{
    aevt::event.registerClass(aevt::classObject<AEVTBuilder>);
}

namespace {
const bool loaded = (AEVTBuilder::load(), true);
}
