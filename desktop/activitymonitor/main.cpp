// The Activity Monitor stand-in: one window listing the desktop's processes.
#include "desktop/activitymonitor/ProcessTable.h"
#include "platform/appkit/WindowedApplication.h"

#include <memory>

namespace {

class ActivityMonitorDelegate : public NSApplicationDelegate
{
public:
    void applicationDidFinishLaunching() override
    {
        m_window = std::make_unique<desktop::ProcessTable>();
        m_window->setWindowTitle(QStringLiteral("Activity Monitor"));
        m_window->resize(760, 360);
        m_window->show();
    }

    void applicationWillTerminate() override { m_window.reset(); }

private:
    std::unique_ptr<desktop::ProcessTable> m_window;
};

} // namespace

int main(int argc, char **argv)
{
    ActivityMonitorDelegate delegate;
    return NSApplicationMain(argc, argv, &delegate, platform::ApplicationKind::Gui);
}
