// Recorder: a test application that stands in for an application a script
// talks to. It records every event of the standard, Finder and System
// Events kinds that scripts send ("core", "misc", "aevt"/"odoc",
// "aevt"/"logo") and answers them as a test told it to; a test then reads
// the events back. Its bundles are named after the applications it
// stands in for ("Finder", "System Preferences", "System Events").
#include "RecorderEvents.h"

#include "platform/application/NSApplication.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/ScriptingRegistry.h"

namespace {

class RecorderDelegate : public NSApplicationDelegate
{
public:
    void applicationDidFinishLaunching() override
    {
        const auto record = [this](const AppleEvent &event, AppleEvent &reply) {
            AEPutDesc(m_events, 0, event);
            for (const AEKeyDesc &entry : std::get<platform::AEEntries>(m_answer.content))
                AEPutParamDesc(reply, entry.descKey, entry.descContent);
            return noErr;
        };
        AEInstallEventHandler(kAECoreSuite, typeWildCard, record);
        AEInstallEventHandler(kAEMiscStandards, typeWildCard, record);
        AEInstallEventHandler(kAEMiscStandards, kAEActivate, record);
        AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, record);
        AEInstallEventHandler(kCoreEventClass, kAELogOut, record);
        AEInstallEventHandler(kRecorderEventClass, kRecorderEventsEventID, [this](const AppleEvent &, AppleEvent &reply) {
            return AEPutParamDesc(reply, keyDirectObject, m_events);
        });
        AEInstallEventHandler(kRecorderEventClass, kRecorderReplyEventID, [this](const AppleEvent &event, AppleEvent &) {
            AEDesc answer;
            if (const OSErr error = AEGetParamDesc(event, keyDirectObject, typeAERecord, answer))
                return error;
            m_answer = answer;
            return noErr;
        });
        AECreateList(true, m_answer);
        AECreateList(false, m_events);
    }

private:
    AEDesc m_events;
    AEDesc m_answer;
};

} // namespace

int main(int argc, char **argv)
{
    RecorderDelegate delegate;
    return NSApplicationMain(argc, argv, &delegate);
}
