/*
 * Finds the Finder's process, and builds and sends the Apple Events addressed to it. A caller
 * takes the process from finderProcess, gets an event from one of the builders, which send nothing
 * themselves, and passes it to sendAndWait, which blocks until there is a reply or an error. The
 * property events name their object by nested specifiers: a property inside window 1.
 */
#include "desktop/FinderMessages.h"

#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AESend.h"
#include "platform/processes/Processes.h"

#include <QUrl>

namespace desktop {

namespace {

AEDesc objectSpecifier(FourCharCode form, DescType want, const AEDesc &seld, const AEDesc &from)
{
    AERecord specifier;
    AECreateList(true, specifier);
    AEPutParamDesc(specifier, fourCharCode("form"), valueDesc(typeEnumerated, form));
    AEPutParamDesc(specifier, fourCharCode("want"), valueDesc(typeType, want));
    AEPutParamDesc(specifier, fourCharCode("seld"), seld);
    AEPutParamDesc(specifier, fourCharCode("from"), from);
    // The specifier is filled as a plain record and retyped only once its four keys are in place.
    specifier.descriptorType = typeObjectSpecifier;
    return specifier;
}

} // namespace

std::optional<ProcessSerialNumber> finderProcess()
{
    ProcessSerialNumber psn;
    // The search starts from a default ProcessSerialNumber and steps on from the last process
    // found. A process without information is passed over.
    while (GetNextProcess(&psn) == noErr) {
        const std::optional<QVariantMap> information =
            ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        if (information && information->value(kCFBundleIdentifierKey).toString() == QLatin1String("com.apple.finder"))
            return psn;
    }
    return std::nullopt;
}

AEDesc finderWindowSpecifier(qint32 index)
{
    return objectSpecifier(fourCharCode("indx"), fourCharCode("brow"), valueDesc(typeSInt32, index), AEDesc());
}

AEDesc frontWindowPropertySpecifier(FourCharCode property)
{
    return objectSpecifier(fourCharCode("prop"), fourCharCode("prop"), valueDesc(typeType, property),
                           finderWindowSpecifier(1));
}

AppleEvent makeFinderWindowEvent(const ProcessSerialNumber &finder)
{
    AppleEvent event = eventTo(finder, fourCharCode("core"), fourCharCode("crel"));
    AEPutParamDesc(event, fourCharCode("kocl"), valueDesc(typeType, fourCharCode("brow")));
    return event;
}

AppleEvent getFrontWindowPropertyEvent(const ProcessSerialNumber &finder, FourCharCode property)
{
    AppleEvent event = eventTo(finder, fourCharCode("core"), fourCharCode("getd"));
    AEPutParamDesc(event, keyDirectObject, frontWindowPropertySpecifier(property));
    if (property == fourCharCode("fvtg"))
        AEPutParamDesc(event, fourCharCode("rtyp"), valueDesc(typeType, fourCharCode("alis")));
    return event;
}

AppleEvent setFrontWindowPropertyEvent(const ProcessSerialNumber &finder, FourCharCode property, const AEDesc &value)
{
    AppleEvent event = eventTo(finder, fourCharCode("core"), fourCharCode("setd"));
    AEPutParamDesc(event, fourCharCode("data"), value);
    AEPutParamDesc(event, keyDirectObject, frontWindowPropertySpecifier(property));
    return event;
}

AppleEvent standInEvent(const ProcessSerialNumber &target, AEEventID eventID)
{
    return eventTo(target, platform::kStandInEventClass, eventID);
}

std::variant<AppleEvent, OSErr> sendAndWait(const AppleEvent &event)
{
    AppleEvent reply;
    if (const OSStatus error = AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout))
        return OSErr(error);
    AEDesc number;
    // A delivered event can still have failed in its handler, which says so in the reply's error
    // number: -1708 there comes back as the OSErr -1708. No number, or 0, counts as success.
    if (AEGetParamDesc(reply, keyErrorNumber, typeSInt32, number) == noErr) {
        if (const qint32 error = scalarOf<qint32>(number, typeSInt32).value_or(0))
            return OSErr(error);
    }
    return reply;
}

AEDesc fileURLDesc(const QString &path)
{
    AEDesc desc;
    // Expects an absolute path. Encoding turns the space in "/tmp/a b" into %20, as a URL
    // requires.
    AECreateDesc(typeFileURL, QUrl::fromLocalFile(path).toEncoded(), desc);
    return desc;
}

} // namespace desktop
