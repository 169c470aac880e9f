#pragma once
// The screens an application sees, in the Mac's global coordinates (origin at
// the bottom left of the main screen, y growing upward).

#include "platform/application/NSGeometry.h"

#include <QList>

#include <functional>

class NSScreen {
public:
    NSScreen(const NSRect &frame, const NSRect &visibleFrame);

    // Main screen first: the one with the menu bar, whose frame starts at (0, 0).
    // The screens are the desktop's screen configuration when one is set (see
    // ScreenConfiguration.h), else the window system's (setWindowSystemScreens), else
    // one 1440x900 screen with a 22-point menu bar.
    static QList<NSScreen> screens();

    // The whole screen.
    NSRect frame() const { return m_frame; }
    // The part the menu bar and the Dock leave to windows.
    NSRect visibleFrame() const { return m_visibleFrame; }

    friend bool operator==(const NSScreen &, const NSScreen &) = default;

private:
    NSRect m_frame;
    NSRect m_visibleFrame;
};

namespace platform {

// Where the screens come from when the desktop fixes none: the window
// system of a GUI application (platform/appkit installs it). An empty list
// falls back to the default screen.
void setWindowSystemScreens(std::function<QList<NSScreen>()> screens);

} // namespace platform
