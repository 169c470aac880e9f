/*
 * Checks an event's kind, reply mode and address, flattens it and passes the bytes to the
 * transport. A waiting send then turns the answer back into an event; reply is assigned only once
 * that has succeeded, so a failed send leaves it as it was.
 */
#include "platform/appleevents/AESend.h"

#include "platform/appleevents/AEFlatten.h"
#include "platform/bus/SerialNumbers.h"

#include <QtEndian>

#include <limits>

namespace {

std::optional<ProcessSerialNumber> targetOf(const platform::AEEventContent &event)
{
    // The size must be tested before the read below, which takes eight bytes whatever the address
    // holds.
    if (event.addressType != typeProcessSerialNumber || event.address.size() != sizeof(ProcessSerialNumber))
        return std::nullopt;
    return platform::unpackSerialNumber(qFromUnaligned<quint64>(event.address.constData()));
}

AEReturnID freshReturnID()
{
    static AEReturnID last = 0;
    // Wraps within the positive range; kAutoGenerateReturnID (-1) is never handed out.
    last = last == std::numeric_limits<AEReturnID>::max() ? 1 : AEReturnID(last + 1);
    return last;
}

} // namespace

OSStatus AESendMessage(const AppleEvent &event, AppleEvent &reply, AESendMode sendMode, qint32 timeOutInTicks)
{
    const auto *content = std::get_if<platform::AEEventContent>(&event.content);
    if (!content || event.descriptorType != typeAppleEvent)
        return errAENotAppleEvent;
    // For example, 0x13 gives 3 and waits for the reply, while 0 and 2 are refused.
    const AESendMode replyMode = sendMode & 0x3;
    if (replyMode != kAENoReply && replyMode != kAEWaitReply)
        return errAEUnknownSendMode;
    // Tested ahead of targetOf, which would turn a null address into errAEUnknownAddressType.
    if (content->addressType == typeNull)
        return procNotFound; // an event made for a process that was not found
    const std::optional<ProcessSerialNumber> target = targetOf(*content);
    if (!target)
        return errAEUnknownAddressType;

    QByteArray flattened;
    // The caller's event is const, so the fresh ID goes into a copy; an event with its own ID is
    // flattened without one.
    if (content->returnID == kAutoGenerateReturnID) {
        AppleEvent numbered = event;
        std::get<platform::AEEventContent>(numbered.content).returnID = freshReturnID();
        if (const OSErr error = AEFlattenDesc(numbered, flattened))
            return error;
    } else if (const OSErr error = AEFlattenDesc(event, flattened)) {
        return error;
    }

    if (replyMode == kAENoReply)
        return platform::sendFlattenedEvent(*target, flattened, platform::ReplyWait::NoReply, timeOutInTicks, nullptr);

    QByteArray answer;
    if (const OSErr error = platform::sendFlattenedEvent(*target, flattened, platform::ReplyWait::WaitReply,
                                                         timeOutInTicks, &answer))
        return error;
    AppleEvent received;
    if (const OSErr error = AEUnflattenDesc(answer, received))
        return error;
    // Unflattening accepts any well-formed descriptor, so an answer that is no event has to be
    // turned away here.
    if (!std::holds_alternative<platform::AEEventContent>(received.content))
        return errAEReplyNotValid;
    reply = std::move(received);
    return noErr;
}

OSErr AESend(const AppleEvent &event, AppleEvent &reply, AESendMode sendMode, AESendPriority, qint32 timeOutInTicks)
{
    return OSErr(AESendMessage(event, reply, sendMode, timeOutInTicks));
}
