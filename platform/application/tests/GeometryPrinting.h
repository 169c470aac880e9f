/*
 * GoogleTest picks up these overloads when it prints a failed comparison, so a rectangle appears
 * as (0, 60, 1440, 818), origin first and then size.
 */
#pragma once
// Readable rectangles and screens in test failure messages.

#include "platform/application/NSScreen.h"

#include <ostream>

inline void PrintTo(const NSRect &rect, std::ostream *out)
{
    *out << "(" << rect.origin.x << ", " << rect.origin.y << ", " << rect.size.width << ", " << rect.size.height
         << ")";
}

inline void PrintTo(const NSScreen &screen, std::ostream *out)
{
    *out << "frame ";
    PrintTo(screen.frame(), out);
    *out << " visible ";
    PrintTo(screen.visibleFrame(), out);
}
