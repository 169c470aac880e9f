// The stand-in Finder: Finder windows that answer the Apple Events of the
// Finder's window suite, the commands scripts send it (the Trash, moving,
// revealing, opening, information windows), and a toolbar whose application
// items launch or reopen those applications. It never waits on a send of its
// own, so an application's waiting sends back to it are always served at
// once.
#include "desktop/finder/ControlEvents.h"
#include "desktop/finder/DocumentOpener.h"
#include "desktop/finder/Finder.h"
#include "desktop/finder/FinderEvents.h"
#include "desktop/finder/InformationWindows.h"
#include "desktop/finder/ScriptingEvents.h"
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
        m_informationWindows = std::make_unique<finder::InformationWindows>();
        m_documentOpener = std::make_unique<finder::DocumentOpener>();
        finder::installFinderEventHandlers(*m_finder);
        finder::installControlEventHandlers(*m_finder);
        finder::installScriptingEventHandlers(*m_finder, *m_informationWindows, *m_documentOpener);
        finder::installInspectionEventHandlers(*m_finder, *m_informationWindows);
        platform::installWindowSnapshotHandler([this] {
            // Information windows float above the browser windows.
            QList<QWidget *> widgets = m_informationWindows->widgets();
            for (finder::FinderWindow *window : m_finder->windows()) {
                window->updateWidgets();
                widgets.append(window->widget());
            }
            return widgets;
        });
    }

    void applicationWillTerminate() override
    {
        m_documentOpener.reset();
        m_informationWindows.reset();
        m_finder.reset();
    }

private:
    std::unique_ptr<finder::Finder> m_finder;
    std::unique_ptr<finder::InformationWindows> m_informationWindows;
    std::unique_ptr<finder::DocumentOpener> m_documentOpener;
};

} // namespace

int main(int argc, char **argv)
{
    FinderDelegate delegate;
    return NSApplicationMain(argc, argv, &delegate, platform::ApplicationKind::Gui);
}
