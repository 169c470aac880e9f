#pragma once
// Builds a whole Apple Event, parameters included, as one expression:
//
//   aevt::event->classIdTarget(kCoreSuite, kGetData, finder,
//       {aevt::key->make(keyDirectObject), aevt::record->make(typeObjectSpecifier, {...}),
//        aevt::endOfList});

#include "aevt/AEVTBuilderSlot.h"
#include "aevt/AEVTPairList.h"

class AEVTBuilder {
public:
    // An event to the process, with return ID kAutoGenerateReturnID, transaction
    // ID kAnyTransactionID and the pairs as parameters in list order. Nil when a
    // pair's value is nil, so that sending it fails like any failed send.
    NSAppleEventDescriptorPtr classIdTarget(AEEventClass eventClass, AEEventID eventID, ProcessSerialNumber target,
                                            AEVTPairList pairs) const;

    static void load();
};

namespace aevt {
extern constinit AEVTBuilderSlot<AEVTBuilder> event;
}
