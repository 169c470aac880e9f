// Frestle Manager. The controller is the application's delegate; once the
// application runs it loads the window, which starts discovery.
#include "helpers/TNAppUtils/FinderRevealAndOpen.h"
#include "helpers/TNCoreUtils/ScriptExecution.h"
#include "helpers/TNUtils/RemovalAndTrash.h"
#include "manager/AppController.h"
#include "manager/ManagerWindow.h"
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
    controller.setScriptingServices({
        TNUtils::tnMoveToTrash,
        [](const QStringList &paths) {
            QVariantList items;
            for (const QString &path : paths)
                items.append(path);
            return TNAppUtils::tnRevealItemsInFinder(items);
        },
        TNAppUtils::QFAPathRevealInFinder,
        [](const QString &source) { TNCoreUtils::tnExecuteAsAppleScript(source); },
    });
    return NSApplicationMain(argc, argv, &controller, platform::ApplicationKind::Gui);
}
