#pragma once
// The application main routine: it joins the desktop, serves Apple Events on
// the main thread's run loop for the application's whole life and tells the
// delegate when launching has finished and when the application is reopened.
// The quit event ("aevt"/"quit") ends the application once its reply has
// gone out; an application may install its own handlers (AEEventHandlers.h)
// for these and any other events, from applicationDidFinishLaunching on.
//
// This routine runs an application without windows on QCoreApplication, so
// that such a program never loads the GUI libraries; one with windows calls
// the overload in platform/appkit/WindowedApplication.h.

#include <QCoreApplication>

#include <functional>
#include <memory>

class NSApplicationDelegate
{
public:
    virtual ~NSApplicationDelegate() = default;

    // Runs on the first turn of the run loop, before any event is served.
    virtual void applicationDidFinishLaunching() {}

    // The reopen event ("aevt"/"rapp"): the Finder was asked to open the
    // application while it runs. The answer says whether the framework should
    // go on with its own handling, which here is only bringing the
    // application to the front.
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) { return true; }

    // The run loop has ended and the application is about to go: the last
    // moment to let go of windows, timers and other objects that need the
    // application object, which is destroyed right after.
    virtual void applicationWillTerminate() {}
};

// Runs the application until it quits; returns its exit status. The delegate
// may be null. The parent serial number handed down by the workspace is
// cleared from the environment, so that programs this one starts by other
// means do not inherit it.
int NSApplicationMain(int argc, char **argv, NSApplicationDelegate *delegate);

namespace platform {

// What an application with windows adds to the main routine.
struct ApplicationWindows {
    std::function<std::unique_ptr<QCoreApplication>(int &argc, char **argv)> makeApplication;
    std::function<bool()> hasVisibleWindows;
    std::function<void()> raiseVisibleWindows;
    // Runs once the application object exists, before launching finishes.
    std::function<void()> prepare;
};

// The main routine itself; windows is null for an application without any.
int runApplication(int argc, char **argv, NSApplicationDelegate *delegate, const ApplicationWindows *windows);

} // namespace platform
