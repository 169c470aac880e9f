// A bare application that stands in for another one by its bundle
// identifier (a Finder, a copy of Frestle) in tests of the process walk and
// the quit event. Built as "Stays", it answers the quit event and keeps
// running, as an application that refuses to quit does.
#include "platform/application/NSApplication.h"
#include "platform/appleevents/AEEventHandlers.h"

namespace {

class StaysDelegate : public NSApplicationDelegate
{
public:
    void applicationDidFinishLaunching() override
    {
        AEInstallEventHandler(fourCharCode("aevt"), fourCharCode("quit"),
                              [](const AppleEvent &, AppleEvent &) { return noErr; });
    }
};

} // namespace

int main(int argc, char **argv)
{
#ifdef STAND_IN_STAYS
    StaysDelegate delegate;
    return NSApplicationMain(argc, argv, &delegate);
#else
    return NSApplicationMain(argc, argv, nullptr);
#endif
}
