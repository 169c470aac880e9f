#pragma once
// Where the GUI applications started with the caller's environment show
// their windows: on a display (X11 or Wayland) or offscreen. Qt's platform
// named in QT_QPA_PLATFORM decides; without one, a display named by DISPLAY
// or WAYLAND_DISPLAY, and offscreen without either.

namespace platform {

// Whether the windows show on a display.
bool windowsShowOnDisplay();

// Names the offscreen platform in the caller's environment when no display
// and no platform is named, so that the caller, and what it starts, draw
// without a display instead of failing for want of one.
void drawOffscreenWithoutDisplay();

} // namespace platform
