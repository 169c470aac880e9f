#pragma once
// Builds a record from a pair list and gives it the caller's descriptor type:
// "obj " makes an object specifier.

#include "aevt/AEVTBuilderSlot.h"
#include "aevt/AEVTPairList.h"

class AEVTRecordBuilder {
public:
    // The record coerced to type, entries in list order. Nil when a pair's
    // value is nil, or when the coercion fails, which is logged as
    // "Got error <code> when calling AECoerceDesc".
    NSAppleEventDescriptorPtr make(DescType type, AEVTPairList pairs) const;

    static void load();
};

namespace aevt {
extern constinit AEVTBuilderSlot<AEVTRecordBuilder> record;
}
