// A Finder that falters in the middle of a clone: it answers the first
// window event (Frestle's read of the bounds) with a window's bounds, and at
// the second one it either stops itself (SIGSTOP, as a hung Finder that a
// debugger or the user has stopped) or quits without answering. It counts
// every window event it is sent and answers "test"/"cnt " with the count, so
// a test can tell after a SIGCONT how many events the clone still sent.
#include "desktop/contract/WindowProperties.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/application/NSApplication.h"

#include <csignal>
#include <unistd.h>

namespace {

class FalteringDelegate : public NSApplicationDelegate
{
public:
    void applicationDidFinishLaunching() override
    {
        for (const AEEventID id : {kAEGetData, kAESetData, kAECreateElement})
            AEInstallEventHandler(kAECoreSuite, id, [this](const AppleEvent &, AppleEvent &reply) { return windowEvent(reply); });
        AEInstallEventHandler(fourCharCode("test"), fourCharCode("cnt "), [this](const AppleEvent &, AppleEvent &reply) {
            return AEPutParamDesc(reply, keyDirectObject, platform::valueDesc(typeSInt32, m_windowEvents));
        });
    }

private:
    OSErr windowEvent(AppleEvent &reply)
    {
        if (++m_windowEvents == 1)
            return AEPutParamDesc(reply, keyDirectObject, desktop::contract::boundsValue({100, 100, 400, 600}));
#ifdef FALTERING_FINDER_QUITS
        ::_exit(0);
#else
        ::raise(SIGSTOP); // until the test continues it
        return errAEEventNotHandled;
#endif
    }

    qint32 m_windowEvents = 0;
};

} // namespace

int main(int argc, char **argv)
{
    FalteringDelegate delegate;
    return NSApplicationMain(argc, argv, &delegate);
}
