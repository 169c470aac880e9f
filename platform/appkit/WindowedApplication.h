#pragma once
// The application main routine for an application with windows: it runs on
// QApplication, answers the desktop's snapshot request with its windows and
// its requests to read and press their controls (UserInterfaceEvents.h), and
// brings its windows forward when it is activated or reopened. Without a
// display the windows are drawn offscreen, where the desktop's screenshots
// still find them, and placed as a window manager would: never under the
// menu bar.

#include "platform/application/NSApplication.h"

namespace platform {

enum class ApplicationKind { Background, Gui };

} // namespace platform

// A Background application runs as NSApplicationMain(argc, argv, delegate)
// does, without the GUI.
int NSApplicationMain(int argc, char **argv, NSApplicationDelegate *delegate, platform::ApplicationKind kind);
