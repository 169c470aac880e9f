#pragma once
// Frestle's application delegate. For now the application only launches,
// stays in the background and quits on the quit event; cloning the front
// Finder window on launch and on reopen comes here.

#include "platform/appkit/NSApplication.h"

class AppController : public NSApplicationDelegate
{
public:
    void applicationDidFinishLaunching() override;
    // Frestle has no window to bring forward: the framework has nothing to do.
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
};
