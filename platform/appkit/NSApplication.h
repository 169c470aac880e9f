#pragma once
// The application main routine: it joins the desktop, serves Apple Events on
// the main thread's run loop for the application's whole life and tells the
// delegate when launching has finished and when the application is reopened.
// The quit event ("aevt"/"quit") ends the application once its reply has
// gone out; an application may install its own handlers (AEEventHandlers.h)
// for these and any other events, from applicationDidFinishLaunching on.

namespace platform {

// A GUI application runs on QApplication (windows, screens); a background
// one on QCoreApplication.
enum class ApplicationKind { Background, Gui };

} // namespace platform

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
};

// Runs the application until it quits; returns its exit status. The delegate
// may be null. The parent serial number handed down by the workspace is
// cleared from the environment, so that programs this one starts by other
// means do not inherit it.
int NSApplicationMain(int argc, char **argv, NSApplicationDelegate *delegate,
                      platform::ApplicationKind kind = platform::ApplicationKind::Background);
