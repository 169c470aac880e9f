/*
 * Finds the Finder by walking the process list and wraps process serial numbers as event
 * addresses. Nothing is cached: each Finder address comes from a new walk, so a restarted Finder
 * is found under its new number.
 */
#include "aevt/ProcessTargets.h"

#include "platform/processes/Processes.h"

namespace {

NSAppleEventDescriptorPtr processAddress(const ProcessSerialNumber &psn)
{
    return NSAppleEventDescriptor::descriptorWithDescriptorType(
        typeProcessSerialNumber, QByteArrayView(reinterpret_cast<const char *>(&psn), sizeof psn));
}

} // namespace

bool FinderProcessLookup(ProcessSerialNumber *psn)
{
    *psn = {kNoProcess, kNoProcess};
    // GetNextProcess reads *psn as the current place and overwrites it with the next process, so
    // one variable is both cursor and result.
    while (GetNextProcess(psn) == noErr) {
        if (IsFinderProcess(*psn))
            return true;
    }
    return false;
}

bool IsFinderProcess(const ProcessSerialNumber &psn)
{
    const std::optional<QVariantMap> information =
        ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
    // A process can quit between the walk and this query; without a dictionary it counts as no
    // match.
    if (!information)
        return false;
    return information->value(kCFBundleIdentifierKey).toString() == kFinderBundleIdentifier;
}

NSAppleEventDescriptorPtr tnDescriptorWithProcessSerialNumberSelf()
{
    return processAddress({kNoProcess, kCurrentProcess});
}

NSAppleEventDescriptorPtr tnDescriptorWithProcessSerialNumberFinder()
{
    ProcessSerialNumber finder;
    if (!FinderProcessLookup(&finder))
        return nullptr;
    return processAddress(finder);
}

NSAppleEventDescriptorPtr tnFinderAppleEventWithEventID(AEEventID eventID)
{
    return NSAppleEventDescriptor::appleEventWithEventClass(kAEFinderSuite, eventID,
                                                            tnDescriptorWithProcessSerialNumberFinder(),
                                                            kAutoGenerateReturnID, kAnyTransactionID);
}
