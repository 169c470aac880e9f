#pragma once
// The system beep: the terminal bell on standard error, or the display's bell
// once a GUI application has installed it.

void NSBeep();

namespace platform {
// The application kit installs the display's bell when it starts a GUI.
void setDisplayBell(void (*bell)());
} // namespace platform
