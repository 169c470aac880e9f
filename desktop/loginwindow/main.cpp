// The login window stand-in: it opens the login items when the desktop
// starts, then stays, as the login window does for the whole session.
#include "desktop/loginwindow/LoginItems.h"
#include "platform/application/NSApplication.h"

namespace {

class LoginWindowDelegate : public NSApplicationDelegate
{
public:
    void applicationDidFinishLaunching() override { loginwindow::openLoginItems(); }
};

} // namespace

int main(int argc, char **argv)
{
    LoginWindowDelegate delegate;
    return NSApplicationMain(argc, argv, &delegate);
}
