/*
 * Short forms of Apple event and process calls for tests, which turn error codes into plain
 * values.
 */
#include "desktop/testing/TestEvents.h"

#include "desktop/DescriptorValues.h"
#include "platform/processes/Processes.h"

#include <QtEndian>

namespace desktop::testing {

AppleEvent eventTo(const ProcessSerialNumber &psn, AEEventClass eventClass, AEEventID eventID)
{
    return desktop::eventTo(psn, eventClass, eventID);
}

qint32 directLong(const AppleEvent &reply)
{
    AEDesc direct;
    // A missing result, or one that cannot be coerced to a 32-bit integer, reads as 0, just like a
    // real 0.
    if (AEGetParamDesc(reply, keyDirectObject, typeSInt32, direct) != noErr)
        return 0;
    return qFromUnaligned<qint32>(std::get<QByteArray>(direct.content).constData());
}

QList<ProcessSerialNumber> processWalk()
{
    QList<ProcessSerialNumber> walk;
    ProcessSerialNumber psn;
    // Each call moves psn on to the next process; the first error ends the walk.
    while (GetNextProcess(&psn) == noErr)
        walk.append(psn);
    return walk;
}

bool isRunning(const ProcessSerialNumber &psn)
{
    return ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask).has_value();
}

} // namespace desktop::testing
