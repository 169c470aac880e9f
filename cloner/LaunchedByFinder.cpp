/*
 * Looks up the parent process by its packed serial number and compares its bundle identifier with
 * the Finder's.
 */
#include "cloner/LaunchedByFinder.h"

#include "aevt/ProcessTargets.h"
#include "platform/processes/Processes.h"

bool parentIsFinder(quint64 parentPSN)
{
    // For example, 0x0000000100000002 gives upper 1 and lower 2.
    const quint32 upper = quint32(parentPSN >> 32);
    const quint32 lower = quint32(parentPSN);
    ProcessSerialNumber parent{upper, lower};
    std::optional<QVariantMap> information =
        ProcessInformationCopyDictionary(&parent, kProcessDictionaryIncludeAllInformationMask);
    if (!information) {
        // Launchers that stored the number the other way round.
        parent = {lower, upper};
        information = ProcessInformationCopyDictionary(&parent, kProcessDictionaryIncludeAllInformationMask);
    }
    // The exchanged order is tried only when the first finds no process, not when it finds some
    // other program.
    if (!information)
        return false;
    const QVariant identifier = information->value(kCFBundleIdentifierKey);
    return identifier.isValid() && identifier.toString() == kFinderBundleIdentifier;
}
