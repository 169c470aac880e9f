/*
 * Routes Apple Events to installed handlers and builds their replies. Flattened events enter
 * through dispatchFlattened, which decodes them, calls dispatchAppleEvent and flattens the reply;
 * in-process callers can use dispatchAppleEvent directly. Both rely on one process-wide table, so
 * a handler must be installed before its event arrives, or the reply carries errAEEventNotHandled.
 */
#include "platform/appleevents/AEEventHandlers.h"

#include "platform/appleevents/AEFlatten.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AETransport.h"

#include <QHash>

namespace {

using HandlerKey = QPair<AEEventClass, AEEventID>;

QHash<HandlerKey, AEEventHandler> &handlerTable()
{
    // Built on first use, so handlers can be installed even during static initialisation.
    static QHash<HandlerKey, AEEventHandler> table;
    return table;
}

const AEEventHandler *handlerFor(AEEventClass eventClass, AEEventID eventID)
{
    const QHash<HandlerKey, AEEventHandler> &table = handlerTable();
    // The exact ID is tried first, so a wildcard handler never hides a specific one. The returned
    // pointer refers into the table and may dangle once the table changes.
    for (const HandlerKey &key : {HandlerKey(eventClass, eventID), HandlerKey(eventClass, typeWildCard)}) {
        if (const auto found = table.constFind(key); found != table.cend())
            return &*found;
    }
    return nullptr;
}

void putErrorNumber(AppleEvent &reply, OSErr error)
{
    AEDesc existing;
    if (AEGetParamDesc(reply, keyErrorNumber, typeWildCard, existing) == noErr)
        return; // the handler said more precisely what went wrong
    // Widened to 32 bits so that the bytes match the size typeSInt32 stands for.
    const qint32 number = error;
    AEDesc errorNumber;
    AECreateDesc(typeSInt32, QByteArrayView(reinterpret_cast<const char *>(&number), sizeof number), errorNumber);
    AEPutParamDesc(reply, keyErrorNumber, errorNumber);
}

std::optional<QByteArray> dispatchFlattened(const QByteArray &flattened)
{
    AppleEvent event;
    // Any well-formed descriptor unflattens, even a list, so the content is checked before
    // dispatchAppleEvent, whose std::get would throw.
    if (AEUnflattenDesc(flattened, event) != noErr || !std::holds_alternative<platform::AEEventContent>(event.content))
        return std::nullopt;
    QByteArray reply;
    if (AEFlattenDesc(platform::dispatchAppleEvent(event), reply) != noErr)
        return std::nullopt;
    return reply;
}

} // namespace

OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandler handler)
{
    handlerTable().insert({eventClass, eventID}, std::move(handler));
    return noErr;
}

OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID)
{
    return handlerTable().remove({eventClass, eventID}) ? noErr : errAEHandlerNotFound;
}

namespace platform {

AppleEvent dispatchAppleEvent(const AppleEvent &event)
{
    const AEEventContent &content = std::get<AEEventContent>(event.content);
    AppleEvent reply;
    // Reusing both IDs lets the sender match this reply to its request.
    AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, content.returnID, content.transactionID, reply);
    const AEEventHandler *handler = handlerFor(content.eventClass, content.eventID);
    // A copy: the handler may replace its own table entry while it runs.
    const OSErr result = handler ? AEEventHandler(*handler)(event, reply) : errAEEventNotHandled;
    // Whatever the handler put into the reply before failing stays there beside the error number.
    if (result != noErr)
        putErrorNumber(reply, result);
    return reply;
}

void serveAppleEvents()
{
    setFlattenedEventHandler(dispatchFlattened);
}

} // namespace platform
