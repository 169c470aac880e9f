#pragma once
// Where the copy of a Finder window goes: a step right and down from its
// source, so that both stay visible.

#include "platform/application/NSScreen.h"
#include "platform/foundation/MacTypes.h"

#include <QList>

// Moves `bounds` 21 points right and 21 points down, or, in a direction where
// that would bring the copy within 42 points of the right or bottom edge of the
// visible frame, back by half that visible frame. The screen is the first of
// `screens` (main screen first, as NSScreen::screens() lists them) whose visible
// frame holds the point 19 points above the window's top-left corner.
// Returns false, leaving `bounds` untouched, when no screen holds that point.
bool placeCopy(QDRect &bounds, const QList<NSScreen> &screens);
