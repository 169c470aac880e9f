// The System Events stand-in ("com.apple.systemevents"), an application
// without windows: "log out" ("aevt"/"logo") ends the desktop session as a
// log-out does.
#include "desktop/systemevents/LogOut.h"
#include "platform/application/NSApplication.h"

#include <memory>

namespace {

class SystemEventsDelegate : public NSApplicationDelegate
{
public:
    void applicationDidFinishLaunching() override
    {
        m_logOut = std::make_unique<systemevents::LogOut>();
        systemevents::installLogOutHandler(*m_logOut);
    }

    void applicationWillTerminate() override { m_logOut.reset(); }

private:
    std::unique_ptr<systemevents::LogOut> m_logOut;
};

} // namespace

int main(int argc, char **argv)
{
    SystemEventsDelegate delegate;
    return NSApplicationMain(argc, argv, &delegate);
}
