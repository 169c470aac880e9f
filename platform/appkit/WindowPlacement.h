#pragma once
// Window placement without a window manager. Offscreen, Qt shows a window
// that nobody placed at the top left of the screen, where the desktop's menu
// bar and the window's title bar would hide its top; a window manager would
// put it inside the screen's visible frame.

class QApplication;

namespace platform {

// The height of the title bar a desktop draws above each window's bounds.
constexpr int kTitleBarHeight = 22;

// From now on, a top-level window that is shown without having been placed
// by its application goes below the menu bar with room for its title bar.
void placeWindowsBelowMenuBar(QApplication &application);

// Drops the offscreen platform's notes about window hints it cannot honour,
// which say nothing a user could act on; every other message goes through.
void silenceOffscreenNotes();

} // namespace platform
