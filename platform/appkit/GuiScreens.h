#pragma once
// The screens of the window system, for a process that runs on
// QGuiApplication and has no screen configuration of its desktop.

namespace platform {

// Makes NSScreen::screens() answer with the GUI's screens, turned into Mac
// coordinates, when the desktop fixes none.
void useGuiScreens();

} // namespace platform
