// The stand-in Finder: Finder windows that answer the Apple Events of the
// Finder's window suite, and a toolbar whose application items launch or
// reopen those applications. It never waits on a send of its own, so an
// application's waiting sends back to it are always served at once.
#include "desktop/finder/ControlEvents.h"
#include "desktop/finder/Finder.h"
#include "desktop/finder/FinderEvents.h"
#include "platform/appkit/WindowSnapshots.h"
#include "platform/appkit/WindowedApplication.h"

#include <QWidget>

#include <memory>

namespace {

class FinderDelegate : public NSApplicationDelegate
{
public:
    void applicationDidFinishLaunching() override
    {
        m_finder = std::make_unique<finder::Finder>();
        finder::installFinderEventHandlers(*m_finder);
        finder::installControlEventHandlers(*m_finder);
        platform::installWindowSnapshotHandler([this] {
            QList<QWidget *> widgets;
            for (finder::FinderWindow *window : m_finder->windows()) {
                window->updateWidgets();
                widgets.append(window->widget());
            }
            return widgets;
        });
    }

    void applicationWillTerminate() override { m_finder.reset(); }

private:
    std::unique_ptr<finder::Finder> m_finder;
};

} // namespace

int main(int argc, char **argv)
{
    FinderDelegate delegate;
    return NSApplicationMain(argc, argv, &delegate, platform::ApplicationKind::Gui);
}
