/*
 * Checks rectangle unions and point containment against tables of cases, chiefly empty rectangles
 * and points on edges. Rows are compared with EXPECT and labelled, so one run shows every row that
 * fails.
 */
#include "platform/application/NSGeometry.h"

#include "platform/application/tests/GeometryPrinting.h"

#include <gtest/gtest.h>

namespace {

TEST(NSGeometry, UnionIgnoresEmptyRectangles)
{
    struct Case {
        const char *what;
        NSRect a;
        NSRect b;
        NSRect expected;
    };
    // "apart" spans x 0 to 25 and y -5 to 10, hence 25 by 15. In "fractional" the top is 900.75,
    // and 900.75 + 124.25 = 1025; quarters are exact in binary, so comparing with == works.
    const Case cases[] = {
        {"apart", NSMakeRect(0, 0, 10, 10), NSMakeRect(20, -5, 5, 5), NSMakeRect(0, -5, 25, 15)},
        {"one inside the other", NSMakeRect(0, 0, 100, 100), NSMakeRect(10, 10, 5, 5), NSMakeRect(0, 0, 100, 100)},
        // Starting a union from the zero rectangle must not pull in (0, 0).
        {"zero rectangle first", NSZeroRect, NSMakeRect(1440, -124, 1280, 1024), NSMakeRect(1440, -124, 1280, 1024)},
        {"zero width", NSMakeRect(5, 5, 0, 10), NSMakeRect(20, 20, 1, 1), NSMakeRect(20, 20, 1, 1)},
        {"negative height", NSMakeRect(0, 0, 10, 10), NSMakeRect(100, 100, 10, -1), NSMakeRect(0, 0, 10, 10)},
        {"both empty gives the second", NSMakeRect(1, 2, 0, 5), NSMakeRect(3, 4, 5, 0), NSMakeRect(3, 4, 5, 0)},
        {"fractional", NSMakeRect(0, 0, 1440, 900.75f), NSMakeRect(1440, -124.25f, 1280, 1024),
            NSMakeRect(0, -124.25f, 2720, 1025)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NSUnionRect(c.a, c.b), c.expected) << c.what;
}

// Leaving out the upper edges means a point on the border between two adjoining rectangles belongs
// to just one of them.
TEST(NSGeometry, PointInRectIncludesOnlyTheLowerEdges)
{
    const NSRect rect = NSMakeRect(10, 20, 30, 40); // x 10..40, y 20..60
    struct Case {
        NSPoint point;
        bool inside;
    };
    const Case cases[] = {
        {{10, 20}, true},
        {{39.5f, 59.5f}, true},
        {{40, 30}, false},
        {{30, 60}, false},
        {{9.5f, 30}, false},
        {{30, 19.5f}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NSPointInRect(c.point, rect), c.inside) << "point " << c.point.x << ", " << c.point.y;

    EXPECT_FALSE(NSPointInRect({0, 0}, NSMakeRect(0, 0, 0, 10))) << "an empty rectangle holds nothing";
    // Read as the span from -1 to 1, this rectangle would contain the point, so the check shows
    // that negative sizes are not turned round.
    EXPECT_FALSE(NSPointInRect({0, 0}, NSMakeRect(1, 1, -2, -2))) << "nor does a negative one";
}

} // namespace
