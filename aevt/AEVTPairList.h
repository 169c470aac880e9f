#pragma once
// The trailing keyword/value pairs of the event and record builders, read left
// to right: a keyword marker, then the value descriptor. The list ends at the
// first keyword slot that holds nil; nothing after it is read.

#include "platform/appleevents/NSAppleEventDescriptor.h"

#include <cstddef>
#include <initializer_list>
#include <variant>

// Labels the next value of a pair list; it is a number, not a descriptor.
struct AEVTKeyMarker {
    quint32 unsignedIntValue = 0;
};

// One slot of a pair list: a keyword marker, a descriptor, or nil (a null
// descriptor pointer counts as nil, as a builder's failed result does).
class AEVTPairSlot {
public:
    AEVTPairSlot(std::nullptr_t) {}
    AEVTPairSlot(AEVTKeyMarker marker) : m_object(marker) {}
    AEVTPairSlot(NSAppleEventDescriptorPtr descriptor)
    {
        if (descriptor)
            m_object = std::move(descriptor);
    }

    bool isNil() const { return std::holds_alternative<std::monostate>(m_object); }
    const AEVTKeyMarker *keyMarker() const { return std::get_if<AEVTKeyMarker>(&m_object); }
    const NSAppleEventDescriptorPtr *descriptor() const { return std::get_if<NSAppleEventDescriptorPtr>(&m_object); }

private:
    std::variant<std::monostate, AEVTKeyMarker, NSAppleEventDescriptorPtr> m_object;
};

using AEVTPairList = std::initializer_list<AEVTPairSlot>;

namespace aevt {

// The slot no builder ever fills: it always holds nil, and callers end every
// pair list with it.
inline constexpr std::nullptr_t endOfList = nullptr;

// Sets each pair's value under its keyword in target (an event or a record), in
// list order. False when a pair is not a keyword marker followed by a
// descriptor, a nil value included; target is then partly filled.
bool setPairs(NSAppleEventDescriptor &target, AEVTPairList pairs);

} // namespace aevt
