/*
 * Walks the running applications with GetNextProcess from {0, 0} and reads each one's information
 * dictionary, either collecting them all or stopping at the first whose entry equals a given
 * string.
 */
#include "platform/processes/ProcessLookup.h"

#include "platform/processes/Processes.h"

namespace platform {

namespace {

std::optional<ProcessSerialNumber> firstApplicationWith(const QString &key, const QString &value)
{
    ProcessSerialNumber psn{kNoProcess, kNoProcess};
    // Any result but noErr ends the walk, so a missing desktop bus gives the same nullopt as no
    // match.
    while (GetNextProcess(&psn) == noErr) {
        const std::optional<QVariantMap> information =
            ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        // The dictionary is missing when the application ended after the walk reached it; the walk
        // then goes on from its number.
        if (information && information->value(key).toString() == value)
            return psn;
    }
    return std::nullopt;
}

} // namespace

QList<RunningApplication> runningApplicationList()
{
    QList<RunningApplication> applications;
    ProcessSerialNumber psn{kNoProcess, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        if (std::optional<QVariantMap> information =
                ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask))
            applications.append({psn, std::move(*information)});
    }
    return applications;
}

std::optional<ProcessSerialNumber> firstApplicationWithBundleIdentifier(const QString &identifier)
{
    return firstApplicationWith(kCFBundleIdentifierKey, identifier);
}

std::optional<ProcessSerialNumber> firstApplicationWithBundlePath(const QString &path)
{
    return firstApplicationWith(kProcessBundlePathKey, path);
}

} // namespace platform
