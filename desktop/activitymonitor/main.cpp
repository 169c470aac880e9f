// The Activity Monitor stand-in: one window listing the desktop's processes.
#include "desktop/activitymonitor/ProcessTable.h"
#include "platform/appkit/WindowedApplication.h"

#include <QMainWindow>

#include <memory>

namespace {

class ActivityMonitorDelegate : public NSApplicationDelegate
{
public:
    void applicationDidFinishLaunching() override
    {
        // The table in a main window, which screen readers announce by its
        // title; a table that is the window itself they know by its own name.
        m_window = std::make_unique<QMainWindow>();
        m_window->setCentralWidget(new desktop::ProcessTable);
        m_window->setWindowTitle(QStringLiteral("Activity Monitor"));
        m_window->resize(760, 360);
        m_window->show();
    }

    void applicationWillTerminate() override { m_window.reset(); }

private:
    std::unique_ptr<QMainWindow> m_window;
};

} // namespace

int main(int argc, char **argv)
{
    ActivityMonitorDelegate delegate;
    return NSApplicationMain(argc, argv, &delegate, platform::ApplicationKind::Gui);
}
