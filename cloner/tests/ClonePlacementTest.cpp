#include "cloner/ClonePlacement.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QDRect &rect, std::ostream *out)
{
    *out << "(" << rect.top << ", " << rect.left << ", " << rect.bottom << ", " << rect.right << ")";
}

namespace {

// The usual main screen: 1440x900 with a 22-point menu bar.
const NSScreen kMain(NSMakeRect(0, 0, 1440, 900), NSMakeRect(0, 0, 1440, 878));
const NSScreen kRightOfMain(NSMakeRect(1440, -124, 1280, 1024), NSMakeRect(1440, -124, 1280, 1024));

struct PlacementCase {
    const char *what;
    QList<NSScreen> screens;
    QDRect bounds; // top, left, bottom, right
    bool moved;
    QDRect expected; // the bounds again when not moved
};

void expectPlacement(const PlacementCase &c)
{
    QDRect bounds = c.bounds;
    EXPECT_EQ(placeCopy(bounds, c.screens), c.moved) << c.what;
    EXPECT_EQ(bounds, c.expected) << c.what;
}

// Unless said otherwise the window's test point is (left, 919 - top) on the
// main screen, 19 points above the top edge in screen coordinates.
TEST(ClonePlacement, MovesOrLeavesTheBounds)
{
    const PlacementCase cases[] = {
        {"plain step", {kMain}, {100, 200, 500, 800}, true, {121, 221, 521, 821}},
        {"near the right edge: 1401 > 1398, back by 720", {kMain}, {100, 1380, 500, 1430}, true,
            {121, 660, 521, 710}},
        {"bottom test 48 is not below 42: steps down past the usable area", {kMain}, {850, 200, 890, 800}, true,
            {871, 221, 911, 821}},
        {"bottom test 38 < 42: up by 439", {kMain}, {860, 200, 890, 800}, true, {421, 221, 451, 821}},
        {"test point y 877, just inside", {kMain}, {42, 200, 500, 800}, true, {63, 221, 521, 821}},
        {"test point y 878, on the visible top edge", {kMain}, {41, 200, 500, 800}, false, {41, 200, 500, 800}},
        {"above every screen", {kMain}, {-50, 200, 300, 800}, false, {-50, 200, 300, 800}},
        {"no screens", {}, {100, 200, 500, 800}, false, {100, 200, 500, 800}},
        {"exactly on both margins (1398, 42) takes the step", {kMain}, {856, 1377, 890, 1400}, true,
            {877, 1398, 911, 1421}},
        {"one past both margins wraps both ways", {kMain}, {857, 1378, 890, 1400}, true, {418, 658, 451, 680}},
        {"x on the visible frame's left edge is inside", {kMain}, {100, 0, 500, 600}, true, {121, 21, 521, 621}},
        {"x on the right edge is outside", {kMain}, {100, 1440, 500, 1500}, false, {100, 1440, 500, 1500}},
        {"1279 wide: -639.5 truncates to -639",
            {NSScreen(NSMakeRect(0, 0, 1279, 900), NSMakeRect(0, 0, 1279, 878))}, {100, 1230, 500, 1270}, true,
            {121, 591, 521, 631}},
        {"879 high: up by 439.5 truncated to 439; test point y 901 - 860 + 19 = 60",
            {NSScreen(NSMakeRect(0, 0, 1440, 901), NSMakeRect(0, 0, 1440, 879))}, {860, 200, 890, 800}, true,
            {421, 221, 451, 821}},
        {"found on the second screen", {kMain, kRightOfMain}, {100, 1500, 500, 2000}, true, {121, 1521, 521, 2021}},
        {"x 1440 belongs to the second screen", {kMain, kRightOfMain}, {100, 1440, 500, 2000}, true,
            {121, 1461, 521, 2021}},
        // Both visible frames hold (760, 519); the second would wrap left by 400.
        {"the first screen that holds the point wins",
            {kMain, NSScreen(NSMakeRect(0, 0, 800, 600), NSMakeRect(0, 0, 800, 600))}, {400, 760, 500, 800}, true,
            {421, 781, 521, 821}},
    };
    for (const PlacementCase &c : cases)
        expectPlacement(c);
}

// Values worked by hand from the algorithm. With whole-number frames the test
// point's y is mainTop - top + 19 whatever the bottom, and the window's
// bottom edge in screen coordinates is mainTop - bottom.
TEST(ClonePlacement, WrapsIn16Bits)
{
    const NSScreen tallBelow(NSMakeRect(0, -33000, 1440, 33000), NSMakeRect(0, -33000, 1440, 33000));
    const PlacementCase cases[] = {
        // 32760 + 21 = 32781, which wraps to 32781 - 65536 = -32755.
        {"right and bottom wrap on the step", {kMain}, {100, 200, 32760, 32760}, true,
            {121, 221, -32755, -32755}},
        // Test point y 62: wraps up 439 and left 720; -32760 - 720 wraps to 32056.
        {"right wraps on the way back", {kMain}, {857, 1378, 890, -32760}, true, {418, 658, 451, 32056}},
        // Height (-32000 - 850) + 19 = -32831 and bottom edge 900 + 32000 = 32900
        // stay 32-bit: test point y 69. In 16 bits either would lose the point.
        {"height and bottom edge are not wrapped", {kMain}, {850, 200, -32000, 800}, true,
            {871, 221, -31979, 821}},
        // Union (0, -33000, 1440, 33900): a = 0, b = 33900 wraps to -31636, so
        // the bottom edge is (-31636 - bottom) - 33000, 65536 below mainTop - bottom.
        {"b wraps: an ordinary window is lost", {kMain, tallBelow}, {100, 200, 500, 800}, false,
            {100, 200, 500, 800}},
        // Bottom edge (-31636 + 31600) - 33000 = -33036, height 419: the test
        // point y -32617 lies on the screen below.
        {"b wraps: a window above the main screen lands below it", {kMain, tallBelow},
            {-32000, 200, -31600, 800}, true, {-31979, 221, -31579, 821}},
    };
    for (const PlacementCase &c : cases)
        expectPlacement(c);
}

// Fractional frames: each case sits where mainTop - bottom, rounding, or
// flooring instead of truncating would move the test point across an edge of
// the main screen's visible frame.
TEST(ClonePlacement, TruncatesFractionalScreenArrangements)
{
    const PlacementCase cases[] = {
        // mainTop 900.75: a = 0, b = truncate(900.75) = 900, so the test point y
        // is 900 - 41 + 19 = 878 < 878.75. From 900.75 (or a rounded b of 901) it
        // would be on or above the visible top edge.
        {"fractional main screen", {NSScreen(NSMakeRect(0, 0, 1440, 900.75f), NSMakeRect(0, 0, 1440, 878.75f))},
            {41, 200, 500, 800}, true, {62, 221, 521, 821}},
        // Union (0, -124.25, 2720, 1024.25): a = 0, b = 1024, bottom edge
        // 1024 - 500 - 124.25 = 399.75, test point y 877.75 < 878.
        {"fractional union bottom",
            {kMain, NSScreen(NSMakeRect(1440, -124.25f, 1280, 1024), NSMakeRect(1440, -124.25f, 1280, 1024))},
            {41, 200, 500, 800}, true, {62, 221, 521, 821}},
        // Union (0, 0, 2720, 1124.75): a = truncate(-224.75) = -224, b =
        // truncate(900.75) = 900, test point y 900 - 919 + 19 = 0, the visible
        // frame's bottom edge, inside; flooring a would give -225, b 899, y -1.
        // Bottom test 42 > -21: up by 439.
        {"fractional union top",
            {kMain, NSScreen(NSMakeRect(1440, 100, 1280, 1024.75f), NSMakeRect(1440, 100, 1280, 1024.75f))},
            {919, 200, 950, 800}, true, {480, 221, 511, 821}},
        // In 32 bits the union's height 900.1 + 199.9 comes to exactly 1100, so
        // b = 1100 and the test point y is 600 - 199.9 + 478 = 878.1, on the
        // visible top edge. In 64 bits the height is 1099.99997, b = 1099 and
        // the point would be inside.
        {"32-bit rounding of the union",
            {NSScreen(NSMakeRect(0, 0, 1440, 900.1f), NSMakeRect(0, 0, 1440, 878.1f)),
                NSScreen(NSMakeRect(1440, -199.9f, 1280, 1024), NSMakeRect(1440, -199.9f, 1280, 1024))},
            {41, 200, 500, 800}, false, {41, 200, 500, 800}},
    };
    for (const PlacementCase &c : cases)
        expectPlacement(c);
}

} // namespace
