/*
 * Answers the Process Manager calls from what the desktop bus knows, turning missing values into
 * error codes. Calls that take a serial number first pass it through resolved(), so {0, 2} works
 * wherever a real number does. Results are written through the caller's pointer only on success.
 * Bringing another application forward is not done here but asked of it with an Apple event.
 */
#include "platform/processes/Processes.h"

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/bus/ApplicationRegistry.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/processes/ProcessInformation.h"

#include <QDBusConnectionInterface>

#include <algorithm>

namespace {

// {0, 2} stands for the caller; the bus knows only real numbers.
std::optional<ProcessSerialNumber> resolved(const ProcessSerialNumber &psn)
{
    if (psn != ProcessSerialNumber{kNoProcess, kCurrentProcess})
        return psn;
    ProcessSerialNumber current;
    if (GetCurrentProcess(&current) != noErr)
        return std::nullopt;
    return current;
}

} // namespace

OSErr GetNextProcess(ProcessSerialNumber *psn)
{
    const std::optional<ProcessSerialNumber> after = resolved(*psn);
    if (!after)
        return connectionInvalid;
    bool busAvailable = false;
    // An empty result alone could mean the end of the walk or no bus; busAvailable tells the two
    // apart, so it is tested first.
    const std::optional<ProcessSerialNumber> next = platform::nextRunningApplication(*after, &busAvailable);
    if (!busAvailable)
        return connectionInvalid;
    if (!next)
        return procNotFound;
    *psn = *next;
    return noErr;
}

OSErr GetCurrentProcess(ProcessSerialNumber *psn)
{
    const std::optional<ProcessSerialNumber> own = platform::currentSerialNumber();
    if (!own)
        return connectionInvalid;
    *psn = *own;
    return noErr;
}

OSErr GetFrontProcess(ProcessSerialNumber *psn)
{
    // Having no front application is reported as procNotFound, unlike the calls above, which
    // report connectionInvalid.
    const std::optional<ProcessSerialNumber> front = platform::frontApplication();
    if (!front)
        return procNotFound;
    *psn = *front;
    return noErr;
}

OSErr SetFrontProcess(const ProcessSerialNumber *psn)
{
    const std::optional<ProcessSerialNumber> target = resolved(*psn);
    if (!target)
        return connectionInvalid;
    ProcessSerialNumber current;
    // A caller that names itself needs no event and claims the front directly. One that is not
    // announced as an application goes on to the list below.
    if (GetCurrentProcess(&current) == noErr && current == *target && platform::isAnnouncedApplication())
        return platform::claimFront() ? noErr : connectionInvalid;
    const std::optional<QList<ProcessSerialNumber>> applications = platform::runningApplications();
    if (!applications)
        return connectionInvalid;
    // Checked before sending, so that a number which has left the list gives procNotFound and no
    // event goes out.
    if (!applications->contains(*target))
        return procNotFound;
    // The application takes the front itself: only the owner of a bus name
    // can queue for it.
    const AEAddressDesc address = {typeProcessSerialNumber,
                                   QByteArray(reinterpret_cast<const char *>(&*target), sizeof *target)};
    AppleEvent activate;
    AECreateAppleEvent(kAEMiscStandards, kAEActivate, &address, kAutoGenerateReturnID,
                       kAnyTransactionID, activate);
    AppleEvent reply;
    // With kAENoReply the result tells only how the send went, not that the application has come
    // forward.
    return AESend(activate, reply, kAENoReply, kAENormalPriority, kAEDefaultTimeout);
}

OSStatus GetProcessPID(const ProcessSerialNumber *psn, pid_t *pid)
{
    const std::optional<ProcessSerialNumber> target = resolved(*psn);
    if (!target)
        return connectionInvalid;
    const std::optional<pid_t> found = platform::processIdentifier(*target);
    if (!found)
        return procNotFound;
    *pid = *found;
    return noErr;
}

std::optional<QVariantMap> ProcessInformationCopyDictionary(const ProcessSerialNumber *psn, quint32)
{
    // An unresolved caller and an unknown number both end as nullopt; the mask parameter is
    // unnamed because it is not read.
    const std::optional<ProcessSerialNumber> target = resolved(*psn);
    if (!target)
        return std::nullopt;
    return platform::processInformation(*target);
}
