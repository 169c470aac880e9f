/*
 * Reads replies and process state for tests, reducing the event and Process Manager calls to plain
 * values that can be compared directly.
 */
#include "platform/testing/TestEvents.h"

#include "platform/processes/ProcessLookup.h"
#include "platform/processes/Processes.h"

#include <QtEndian>

namespace platform::testing {

qint32 directLong(const AppleEvent &reply)
{
    AEDesc direct;
    if (AEGetParamDesc(reply, keyDirectObject, typeSInt32, direct) != noErr)
        return 0;
    // Reads the four bytes in the machine's own order, without needing them to be aligned.
    return qFromUnaligned<qint32>(std::get<QByteArray>(direct.content).constData());
}

QList<ProcessSerialNumber> processWalk()
{
    QList<ProcessSerialNumber> walk;
    for (const RunningApplication &application : runningApplicationList())
        walk.append(application.psn);
    return walk;
}

bool isRunning(const ProcessSerialNumber &psn)
{
    // A process on the bus that is no application counts too, though processWalk leaves it out.
    return ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask).has_value();
}

} // namespace platform::testing
