#pragma once
// Plain values in and out of descriptors, and events addressed to a process:
// the small conversions that senders and receivers of plain descriptors
// share. Plain values travel as their bytes in host order.

#include "platform/appleevents/AEDesc.h"

#include <cstring>
#include <optional>

namespace platform {

template <typename Value>
AEDesc valueDesc(DescType type, const Value &value)
{
    AEDesc desc;
    AECreateDesc(type, QByteArrayView(reinterpret_cast<const char *>(&value), sizeof value), desc);
    return desc;
}

// The value of a plain descriptor of exactly that type and size; nothing
// for anything else.
template <typename Value>
std::optional<Value> scalarOf(const AEDesc &desc, DescType type)
{
    const auto *bytes = std::get_if<QByteArray>(&desc.content);
    if (desc.descriptorType != type || !bytes || bytes->size() != qsizetype(sizeof(Value)))
        return std::nullopt;
    Value value;
    std::memcpy(&value, bytes->constData(), sizeof value);
    return value;
}

// A parameter of an event or an entry of a record, as it is.
inline std::optional<AEDesc> entryOf(const AERecord &record, AEKeyword keyword)
{
    AEDesc value;
    if (AEGetParamDesc(record, keyword, typeWildCard, value) != noErr)
        return std::nullopt;
    return value;
}

// An event without parameters, addressed to the process psn names.
inline AppleEvent eventTo(const ProcessSerialNumber &psn, AEEventClass eventClass, AEEventID eventID)
{
    const AEAddressDesc address = valueDesc(typeProcessSerialNumber, psn);
    AppleEvent event;
    AECreateAppleEvent(eventClass, eventID, &address, kAutoGenerateReturnID, kAnyTransactionID, event);
    return event;
}

} // namespace platform
