#pragma once
// A desktop's screen configuration: the screens, menu bar and Dock that every
// application of one desktop sees, so that window placement comes out the same
// in tests, in the demo and under a real display. The desktop hands it to its
// applications in the environment variable named by kScreensVariable.
//
// The text, without spaces, is one or more screens separated by commas, the
// main screen first:
//
//   configuration = screen *( "," screen )
//   screen        = size [ "@" origin ] *( "+" option )
//   size          = count "x" count                ; width and height in points
//   origin        = coordinate "," coordinate      ; the frame's bottom-left corner
//   option        = "menubar=" ( count / "0" )     ; menu bar height, main screen only
//                 / "dock=" edge ":" count         ; the Dock's depth at that edge
//   edge          = "left" / "right" / "bottom"
//   count         = 1 to 8192, decimal digits
//   coordinate    = -32768 to 32767, decimal digits with an optional "-"
//
// Origins are Mac coordinates: x to the right and y upward from the bottom-left
// corner of the main screen. The main screen has its origin at 0,0 (it may be
// written as "@0,0" or left out) and a 22-point menu bar unless "+menubar=" says
// otherwise; every other screen needs an origin and has no menu bar. There is
// at most one Dock, no option is given twice on one screen, frames do not
// overlap, the menu bar and the Dock leave part of their screen visible,
// there are at most 16 screens, and the rectangle around all of them holds
// at most 8192 x 8192 points (a picture of the desktop costs 4 bytes a
// point, so it stays within 256 MiB).
//
// Examples: "1440x900" is one screen whose visible frame is 0,0 1440x878.
// "1440x900+dock=bottom:60,1280x1024@1440,-124" adds a Dock to it (visible
// frame 0,60 1440x818) and a second screen to its right, 124 points lower.

#include "platform/application/NSScreen.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace platform {

inline constexpr char kScreensVariable[] = "PLATFORM_SCREENS";

struct ScreenConfiguration {
    QList<NSScreen> screens; // main screen first; empty when the text is rejected
    QString error;           // why the text is rejected; empty when accepted
};

// Never fails by exception; a rejected text gives its reason in `error`.
ScreenConfiguration parseScreenConfiguration(QStringView text);

} // namespace platform
