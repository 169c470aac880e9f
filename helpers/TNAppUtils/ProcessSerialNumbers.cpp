/*
 * Wraps the process calls so that serial numbers travel as packed integers and failures as
 * nullopt. The getters pack what the system reports; bringing to front and quitting unpack the
 * number again before use. Quitting sends the event first and then polls until the process
 * information is gone.
 */
#include "helpers/TNAppUtils/ProcessSerialNumbers.h"

#include "aevt/ProcessTargets.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/processes/Processes.h"
#include "platform/processes/QuitEvent.h"

#include <chrono>
#include <thread>

namespace TNAppUtils {

namespace {

// Twenty checks 200 ms apart make at most about 4 seconds of sleeping, on top of the wait for the
// event's reply.
constexpr int kQuitChecks = 20;
constexpr std::chrono::milliseconds kQuitCheckInterval(200);

// The error is tested before the serial number is read, because the callers pass a variable they
// never initialised themselves.
std::optional<PackedSerialNumber> packed(OSErr error, const ProcessSerialNumber &psn)
{
    if (error != noErr)
        return std::nullopt;
    return QFAProcessSerialNumber(psn);
}

} // namespace

PackedSerialNumber QFAProcessSerialNumber(ProcessSerialNumber psn)
{
    return platform::packSerialNumber(psn);
}

std::optional<PackedSerialNumber> QFAProcessSerialNumberGetFront()
{
    ProcessSerialNumber psn;
    const OSErr error = GetFrontProcess(&psn);
    return packed(error, psn);
}

std::optional<PackedSerialNumber> QFAProcessSerialNumberGetCurrent()
{
    ProcessSerialNumber psn;
    const OSErr error = GetCurrentProcess(&psn);
    return packed(error, psn);
}

std::optional<PackedSerialNumber> QFAProcessSerialNumberGetFinder()
{
    ProcessSerialNumber psn;
    if (!FinderProcessLookup(&psn))
        return std::nullopt;
    return QFAProcessSerialNumber(psn);
}

bool QFAProcessSerialNumberSetFront(std::optional<PackedSerialNumber> packed)
{
    if (!packed)
        return false;
    const ProcessSerialNumber psn = platform::unpackSerialNumber(*packed);
    return SetFrontProcess(&psn) == noErr;
}

bool QFAProcessSerialNumberQuit(std::optional<PackedSerialNumber> packed)
{
    if (!packed)
        return false;
    const ProcessSerialNumber psn = platform::unpackSerialNumber(*packed);
    if (!QFASendQuitEvent(&psn))
        return false;
    // An application answers the quit event before it ends, so give it time.
    for (int check = 0; check < kQuitChecks; ++check) {
        // The sleep comes before the check, so even a process that ends at once costs the caller
        // one interval.
        std::this_thread::sleep_for(kQuitCheckInterval);
        if (!ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask))
            return true;
    }
    return false;
}

bool QFASendQuitEvent(const ProcessSerialNumber *psn)
{
    // The pointer is dereferenced here, so it must not be null.
    return platform::sendQuitEvent(*psn, platform::ReplyWait::WaitReply) == noErr;
}

} // namespace TNAppUtils
