// Frestle Manager. The controller is the application's delegate; once the
// application runs it loads the window, which starts discovery.
#include "manager/AppController.h"
#include "manager/ManagerWindow.h"
#include "manager/ScriptingServices.h"
#include "platform/appkit/WindowedApplication.h"

namespace {

class ManagerApplicationController final : public AppController
{
public:
    void applicationDidFinishLaunching() override { m_window = ManagerWindow::load(*this); }
    void applicationWillTerminate() override
    {
        stopAction(nullptr);
        m_window.reset();
    }

private:
    std::unique_ptr<ManagerWindow> m_window;
};

} // namespace

int main(int argc, char **argv)
{
    AppController::initialize();
    ManagerApplicationController controller;
    // The actions that reach the Finder, System Preferences and System Events
    // through AppleScript and the workspace.
    controller.setScriptingServices(manager::desktopScriptingServices());
    return NSApplicationMain(argc, argv, &controller, platform::ApplicationKind::Gui);
}
