/*
 * Hands the shared run routine what it needs for windows: how to make the application object, how
 * to tell whether a window is visible, how to bring windows forward, and what to install for the
 * desktop's requests. Background applications skip all of it.
 */
#include "platform/appkit/WindowedApplication.h"

#include "platform/appkit/GuiScreens.h"
#include "platform/appkit/UserInterfaceEvents.h"
#include "platform/appkit/WindowPlacement.h"
#include "platform/appkit/WindowSnapshots.h"
#include "platform/application/DisplayChoice.h"

#include <QApplication>
#include <QWidget>

namespace {

bool hasVisibleWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *w) { return w->isVisible(); });
}

void raiseVisibleWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    }
}

std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    // QApplication picks its platform plugin while it is constructed, so these two calls must come
    // first.
    platform::drawOffscreenWithoutDisplay();
    platform::silenceOffscreenNotes();
    auto application = std::make_unique<QApplication>(argc, argv);
    // Only known once the application exists. On a real display the window manager does the
    // placing.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        platform::placeWindowsBelowMenuBar(*application);
    return application;
}

} // namespace

int NSApplicationMain(int argc, char **argv, NSApplicationDelegate *delegate, platform::ApplicationKind kind)
{
    if (kind == platform::ApplicationKind::Background)
        return NSApplicationMain(argc, argv, delegate);
    // The hooks live in this stack frame, which lasts until runApplication returns.
    const platform::ApplicationWindows windows{
        makeApplication,
        hasVisibleWindows,
        raiseVisibleWindows,
        [] {
            platform::useGuiScreens();
            // Screenshots without a display are made of each application's
            // own rendering of its windows.
            platform::installWindowSnapshotHandler();
            // And the desktop's hands on them: read, press, select.
            platform::installUserInterfaceHandlers();
        },
    };
    return platform::runApplication(argc, argv, delegate, &windows);
}
